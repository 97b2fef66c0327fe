// quorvel-cli info FILE.hex: what the document makes of a HEX file: the
// loaded blocks, the upper address, where the program size, reset address
// and CRC go for the chosen version, and the prepared pages. --json gives
// the same as one JSON object.
#include "cli/CliReport.h"
#include "cli/CliSettings.h"
#include "cli/Command.h"
#include "document/QuorvelDoc.h"
#include "ui/logchannel/ConsoleOut.h"
#include "ui/logchannel/Utf8.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Options of one info run, shared with the subcommand callback, which reads them after parsing.
struct _INFOARGS {
    std::string strInput;
    bool bJson = false;
    CSettingOverrides overrides;
};

// The last report text, kept for the JSON "error" field.
class CInfoReport : public CCliReport {
public:
    // Keeps the text before showing it. A later error therefore replaces an earlier one, and
    // RunInfo sees only the last.
    void ErrorBox(const std::wstring& strText) override {
        m_strLast = strText;
        CCliReport::ErrorBox(strText);
    }
    std::wstring m_strLast;
};

const wchar_t* VersionName(int nVersion) {
    static const wchar_t* const kNames[] = {L"Boot Version 0", L"Boot Version 1", L"Boot Version 2",
                                            L"Update Boot Mode"};
    // Versions outside 0 to 3 get a fixed name rather than an index past the table.
    return nVersion >= 0 && nVersion <= 3 ? kNames[nVersion] : L"out of range";
}

// Counts the 4096-byte pages a block touches, partial ones included. For example, 0x200 bytes at
// 0x1D000F00 end at 0x1D0010FF, which spans pages 0x1D000 and 0x1D001, so 2 pages. An empty block
// counts none; without that check, size - 1 would reach back before the block.
DWORD PagesOf(const _MEMBLK& block) {
    if (block.size == 0)
        return 0;
    return ((block.address + block.size - 1) >> 12) - (block.address >> 12) + 1;
}

std::string Hex(DWORD dwValue, int nDigits = 8) {
    char buf[16];
    // The * takes the field width from nDigits, so Hex(0x1F, 4) gives "0x001F".
    std::snprintf(buf, sizeof buf, "0x%0*X", nDigits, dwValue);
    return buf;
}

// Printable text: the report's error texts end with line feeds.
std::string OneLine(const std::wstring& strText) {
    std::string strOut = ToUtf8(strText);
    // Line feeds become spaces and the trailing ones are trimmed. So "Cannot read x:\nreason\n"
    // prints as "Cannot read x: reason".
    for (char& ch : strOut)
        if (ch == '\n')
            ch = ' ';
    while (!strOut.empty() && strOut.back() == ' ')
        strOut.pop_back();
    return strOut;
}

std::string JsonString(const std::wstring& strText) {
    std::string strOut = "\"";
    for (wchar_t wch : strText) {
        char buf[8];
        if (wch == L'"' || wch == L'\\') {
            strOut += '\\';
            strOut += static_cast<char>(wch);
        } else if (wch < 0x20 || (wch >= 0xD800 && wch <= 0xDFFF)) {
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(wch));
            strOut += buf;
        } else {
            strOut += ToUtf8(std::wstring_view(&wch, 1));
        }
    }
    return strOut + "\"";
}

// bRead false: the file could not be read, so nothing was prepared.
std::string TextReport(const _INFOARGS& args, const CQuorvelDoc& doc, bool bRead,
                       const std::wstring& strError) {
    const _PREPARATION& p = doc.m_prep;
    std::string s;
    s += "File:            " + args.strInput + "\n";
    s += "Loaded blocks:   " + std::to_string(doc.m_hexLoaded.m_blocks.size()) + "\n";
    for (const _MEMBLK& b : doc.m_hexLoaded.m_blocks)
        s += "  " + Hex(b.address) + "  " + std::to_string(b.size) + " bytes\n";
    s += "Version:         " + std::to_string(p.nVersion) + " (" + ToUtf8(VersionName(p.nVersion)) +
         ")\n";
    s += "Start flash:     " + Hex(p.dwStartFlash) + "\n";
    // These words appear only for versions 1 and 2 of a file that was read, each only once the
    // value it depends on exists. The size needs the upper address, the reset needs a placed size
    // in version 2, and the CRC needs a placed reset, or a placed size in version 1.
    if (bRead && (p.nVersion == 1 || p.nVersion == 2)) {
        s += "Upper address:   " + (p.bUpperFound ? Hex(p.dwUpper) : std::string("not found")) +
             "\n";
        if (p.bUpperFound)
            s += "Program size:    " + std::to_string(p.dwSize) + " bytes (" + Hex(p.dwSize) +
                 ") at " + Hex(p.dwSizeAddr) + (p.bSizePlaced ? "" : ", not placed") + "\n";
        if (p.nVersion == 2 && p.bSizePlaced)
            s += "Reset address:   " + Hex(p.dwReset) + " at " + Hex(p.dwResetAddr) +
                 (p.bResetPlaced ? "" : ", not placed") + "\n";
        if (p.bResetPlaced || (p.nVersion == 1 && p.bSizePlaced))
            s += "CRC:             " + Hex(p.wCrc, 4) + " at " + Hex(p.dwCrcAddr) +
                 (p.bCrcPlaced ? "" : ", not placed") + "\n";
    }
    // Pages are summed block by block, so a page that two blocks share counts twice.
    DWORD nPages = 0;
    for (const _MEMBLK& b : doc.m_hexPrepared.m_blocks)
        nPages += PagesOf(b);
    s += "Prepared pages:  " + std::to_string(nPages) + " in " +
         std::to_string(doc.m_hexPrepared.m_blocks.size()) + " blocks\n";
    for (const _MEMBLK& b : doc.m_hexPrepared.m_blocks)
        s += "  " + Hex(b.address) + "  " + std::to_string(b.size) + " bytes, " +
             std::to_string(PagesOf(b)) + " pages\n";
    // strError is the text of the last error box; empty means the document reported none.
    s += "Result:          " + (strError.empty() ? std::string("prepared") : OneLine(strError)) +
         "\n";
    return s;
}

std::string JsonReport(const _INFOARGS& args, const CQuorvelDoc& doc, bool bRead,
                       const std::wstring& strError) {
    const _PREPARATION& p = doc.m_prep;
    // Gives null when the value was not computed, else its address, value and placed flag. Numbers
    // here are decimal, unlike the hex in the text report.
    const auto Word = [](bool bComputed, bool bPlaced, DWORD dwAddr, DWORD dwValue) {
        if (!bComputed)
            return std::string("null");
        return "{\"address\":" + std::to_string(dwAddr) + ",\"value\":" + std::to_string(dwValue) +
               ",\"placed\":" + (bPlaced ? "true" : "false") + "}";
    };
    const auto Blocks = [](const CHexFile& hex, bool bPages) {
        std::string s = "[";
        for (const _MEMBLK& b : hex.m_blocks) {
            // A comma goes before every element but the first, which is detected by the string
            // having grown past "[".
            if (s.size() > 1)
                s += ',';
            s +=
                "{\"address\":" + std::to_string(b.address) + ",\"size\":" + std::to_string(b.size);
            if (bPages)
                s += ",\"pages\":" + std::to_string(PagesOf(b));
            s += '}';
        }
        return s + "]";
    };
    // The same conditions as in the text report, so both forms show the same words.
    const bool bWords = bRead && (p.nVersion == 1 || p.nVersion == 2);
    std::string s = "{";
    s += "\"file\":" + JsonString(FromUtf8(args.strInput));
    s += ",\"version\":" + std::to_string(p.nVersion);
    s += ",\"startFlash\":" + std::to_string(p.dwStartFlash);
    s += ",\"blocks\":" + Blocks(doc.m_hexLoaded, false);
    s += ",\"upperAddress\":" +
         (bWords && p.bUpperFound ? std::to_string(p.dwUpper) : std::string("null"));
    s += ",\"programSize\":" + Word(bWords && p.bUpperFound, p.bSizePlaced, p.dwSizeAddr, p.dwSize);
    s += ",\"resetAddress\":" +
         Word(bWords && p.nVersion == 2 && p.bSizePlaced, p.bResetPlaced, p.dwResetAddr, p.dwReset);
    s += ",\"crc\":" + Word(bWords && (p.bResetPlaced || (p.nVersion == 1 && p.bSizePlaced)),
                            p.bCrcPlaced, p.dwCrcAddr, p.wCrc);
    s += ",\"preparedBlocks\":" + Blocks(doc.m_hexPrepared, true);
    DWORD nPages = 0;
    for (const _MEMBLK& b : doc.m_hexPrepared.m_blocks)
        nPages += PagesOf(b);
    s += ",\"preparedPages\":" + std::to_string(nPages);
    s += ",\"error\":" + (strError.empty() ? std::string("null") : JsonString(strError));
    return s + "}\n";
}

int RunInfo(const _INFOARGS& args) {
    // Created before the document, which reports into it while loading.
    CInfoReport report;
    CQuorvelDoc doc(args.overrides.Load(), &report);
    const CQuorvelDoc::ELoad result = doc.LoadFile(args.strInput);
    // A file that cannot be opened gives no report at all. A read error still prints one, with
    // nothing prepared.
    if (result == CQuorvelDoc::LOAD_CANNOT_OPEN)
        return EXIT_FAILED;
    const bool bRead = result != CQuorvelDoc::LOAD_READ_ERROR;
    const std::string strOut = args.bJson ? JsonReport(args, doc, bRead, report.m_strLast)
                                          : TextReport(args, doc, bRead, report.m_strLast);
    WriteAll(STDOUT_FILENO, strOut.data(), strOut.size());
    // Any result other than LOAD_OK, such as a failed preparation, still exits with failure after
    // the report.
    return result == CQuorvelDoc::LOAD_OK ? EXIT_OK : EXIT_FAILED;
}

void SetupInfo(CLI::App& app, int& nExit) {
    auto pArgs = std::make_shared<_INFOARGS>();
    CLI::App* pCmd = app.add_subcommand(
        "info", "Show what preparation makes of a HEX file: blocks, upper address, program "
                "size, reset address, CRC and the prepared pages");
    pCmd->add_option("FILE", pArgs->strInput, "Intel HEX file to examine")->required();
    pCmd->add_flag("--json", pArgs->bJson, "Print one JSON object");
    // These overrides apply to this run only; info takes no connection options.
    pArgs->overrides.AddPrepareOptions(*pCmd);
    pCmd->callback([pArgs, &nExit] { nExit = RunInfo(*pArgs); });
}

} // namespace

QUORVEL_COMMAND(SetupInfo);
