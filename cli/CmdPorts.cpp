// quorvel-cli ports: the serial devices of this machine, so the user can find
// the board's device before naming it as the port.
#include "cli/Command.h"
#include "platform/LastError.h"
#include "portio/SerialPortList.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Encodes each wchar_t on its own as 1 to 4 UTF-8 bytes, chosen by its value. For example, U+00E9
// gives C3 A9.
std::string ToUtf8(const std::wstring& str) {
    std::string out;
    for (wchar_t wc : str) {
        auto c = static_cast<char32_t>(wc);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string JsonString(const std::wstring& str) {
    std::string out = "\"";
    // Escapes after encoding, byte by byte. Only quotes, backslashes and control bytes change;
    // multi-byte sequences pass unchanged, since all their bytes are 0x80 or above.
    for (char c : ToUtf8(str)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string HexId(WORD w) {
    char buf[8];
    // Four lower-case, zero-padded hex digits: 0x04D8 gives "04d8".
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(w));
    return buf;
}

void PrintText(const std::vector<_SERIALPORTINFO>& ports) {
    if (ports.empty()) {
        // An empty list is a success with a message, not an error.
        std::cout << "No serial devices found on this machine.\n";
        return;
    }
    for (const _SERIALPORTINFO& port : ports) {
        std::ostringstream line;
        line << ToUtf8(port.strPath);
        // USB devices show vid:pid after the path. The other parts are added only when present,
        // each set off by two spaces.
        if (port.bUsb)
            line << "  " << HexId(port.wVid) << ':' << HexId(port.wPid);
        if (!port.strDescription.empty())
            line << "  " << ToUtf8(port.strDescription);
        if (!port.strDriver.empty())
            line << "  (" << ToUtf8(port.strDriver) << ')';
        std::cout << line.str() << '\n';
    }
}

void PrintJson(const std::vector<_SERIALPORTINFO>& ports) {
    std::cout << '[';
    for (size_t i = 0; i < ports.size(); ++i) {
        const _SERIALPORTINFO& port = ports[i];
        // One element per line, with a comma before each but the first. vid and pid are strings,
        // or null for devices that are not USB.
        std::cout << (i ? ",\n " : "\n ") << "{\"path\": " << JsonString(port.strPath)
                  << ", \"description\": " << JsonString(port.strDescription)
                  << ", \"driver\": " << JsonString(port.strDriver)
                  << ", \"vid\": " << (port.bUsb ? '"' + HexId(port.wVid) + '"' : "null")
                  << ", \"pid\": " << (port.bUsb ? '"' + HexId(port.wPid) + '"' : "null") << '}';
    }
    // An empty list prints "[]" on one line.
    std::cout << (ports.empty() ? "]\n" : "\n]\n");
}

void SetupPorts(CLI::App& app, int& nExit) {
    auto* cmd = app.add_subcommand("ports", "List this machine's serial devices");
    // Static so the reference bound into the flag stays valid after SetupPorts returns, when the
    // callback reads it.
    static bool s_bJson = false;
    cmd->add_flag("--json", s_bJson, "Print the list as a JSON array");
    cmd->callback([&nExit]() {
        std::vector<_SERIALPORTINFO> ports;
        // On failure the error code is read at once, before other calls can change it, and printed
        // with its message.
        if (!ListSerialPorts(ports)) {
            DWORD dwError = GetLastError();
            std::cerr << "quorvel-cli: cannot list the serial devices: "
                      << ToUtf8(ErrorMessage(dwError)) << " (" << dwError << ")\n";
            nExit = EXIT_FAILED;
            return;
        }
        if (s_bJson)
            PrintJson(ports);
        else
            PrintText(ports);
        nExit = EXIT_OK;
    });
}

QUORVEL_COMMAND(SetupPorts);

} // namespace
