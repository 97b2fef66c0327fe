/*
 * Builds the simulator's command line with CLI11 and fills _SIMOPTIONS from it. Most options write
 * straight into the struct. The user ID and the corrupt-fault address are read as hexadecimal into
 * locals: a check validates the text and a callback converts it. The locals are copied into
 * options only after parsing and the endpoint check succeed. Help and usage errors return an exit
 * status; otherwise the caller gets -1.
 */
#include "sim/SimOptions.h"

#include <CLI/CLI.hpp>

#include <charconv>

namespace {

// Hexadecimal with or without 0x, as addresses are written everywhere else.
std::string ParseHex(const std::string& strText, DWORD dwMax, DWORD& dwValue) {
    // Returns an empty string on success, otherwise the message CLI11 shows. dwValue is written
    // only on success.
    std::string_view sv = strText;
    if (sv.starts_with("0x") || sv.starts_with("0X"))
        sv.remove_prefix(2);
    unsigned long nValue = 0;
    auto [pEnd, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), nValue, 16);
    // An empty string or a bare 0x fails through sv.empty(). from_chars rejects a sign, and
    // trailing text such as 12G fails the end check.
    if (sv.empty() || ec != std::errc() || pEnd != sv.data() + sv.size() || nValue > dwMax)
        return "not a hexadecimal number up to " + std::to_string(dwMax) + ": " + strText;
    dwValue = static_cast<DWORD>(nValue);
    return {};
}

} // namespace

int ParseSimOptions(int argc, char** argv, _SIMOPTIONS& options) {
    CLI::App app{
        "Simulated PIC32 board with its resident boot loader. Prints one line per\n"
        "endpoint on stdout when ready (\"tcp ADDR:PORT\", \"pty PATH\", \"http ADDR:PORT\"),\n"
        "logs to stderr, and stops on SIGINT or SIGTERM.",
        "quorvel-board-sim"};
    app.get_formatter()->column_width(34);

    app.add_option("--tcp", options.strTcp,
                   "Boot-loader frames over a TCP listener (port 0 picks a free port)")
        ->type_name("ADDR:PORT");
    app.add_flag("--pty", options.bPty,
                 "Boot-loader frames and the serial reset frame over a new pseudo-terminal");
    app.add_option("--http", options.strHttp,
                   "Web interface (POST /reset, POST /config) on this address")
        ->type_name("ADDR[:PORT]");
    app.add_option("--user", options.strUser, "User name of the web interface")
        ->capture_default_str();
    app.add_option("--password", options.strPassword,
                   "Password of the web interface (prefer the environment variable)")
        ->envname("QUORVEL_SIM_PASSWORD")
        ->type_name("TEXT");

    // Starts from the default so that an absent --user-id keeps 0x1203. The callback ignores the
    // result of ParseHex because the check has already rejected bad text.
    DWORD dwUserId = options.wUserId;
    app.add_option_function<std::string>(
           "--user-id", [&](const std::string& s) { (void)ParseHex(s, 0xFFFF, dwUserId); },
           "User ID in the configuration word at 1FC02FF0 (default 1203)")
        ->type_name("HEX")
        ->check([](const std::string& s) {
            DWORD dw = 0;
            return ParseHex(s, 0xFFFF, dw);
        });
    app.add_flag(
        "--boot-server", options.bBootServer,
        "Start with the boot server on (boot flash and the boot loader's program flash writable)");
    app.add_option("--throttle-bps", options.nThrottleBps,
                   "Pace each direction like a serial line of N bytes per second")
        ->type_name("N");

    app.add_option("--fault-busy-write", options.faults.nBusyWrite,
                   "Answer the Nth write frame with the busy status (-4)")
        ->type_name("N");
    app.add_option("--fault-no-reply", options.faults.nNoReply,
                   "Lose the Nth frame: no effect, no reply")
        ->type_name("N");
    app.add_option("--fault-disconnect", options.faults.nDisconnect,
                   "Drop the link after the reply to the Nth frame")
        ->type_name("N");
    // The parsed address reaches faults.dwCorrupt only when --fault-corrupt was given, so without
    // the flag the field keeps its default, even for address 0.
    DWORD dwCorrupt = 0;
    auto* pCorrupt = app.add_option_function<std::string>(
                            "--fault-corrupt",
                            [&](const std::string& s) { (void)ParseHex(s, 0xFFFFFFFF, dwCorrupt); },
                            "The flash byte at this address reads back with its lowest bit flipped")
                         ->type_name("HEX")
                         ->check([](const std::string& s) {
                             DWORD dw = 0;
                             return ParseHex(s, 0xFFFFFFFF, dw);
                         });

    app.add_option("--load", options.strLoad, "Program this Intel HEX file into the flash at start")
        ->type_name("FILE");
    app.add_option("--dump", options.strDump,
                   "On exit write the flash rows holding data as Intel HEX")
        ->type_name("FILE");
    app.add_flag("-v,--verbose", options.bVerbose, "Log every frame and connection to stderr");

    app.footer(
        "HEX values are hexadecimal, with or without 0x. Frames are counted from 1 over the\n"
        "whole run and all links; the serial reset frame does not count. The password\n"
        "defaults to kelvar; QUORVEL_SIM_PASSWORD keeps it out of the argument list.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // app.exit prints the help and returns its status, which is 0 for --help.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the error text; the status is fixed at 2 whatever it returns.
        app.exit(e);
        return 2;
    }
    // Parsing can succeed without any endpoint, but such a run would serve nothing, so it counts
    // as a usage error.
    if (!options.strTcp && !options.bPty && !options.strHttp) {
        std::cerr << "quorvel-board-sim: give at least one of --tcp, --pty, --http\n"
                  << "Run with --help for more information.\n";
        return 2;
    }
    // The user ID is copied only here, after all checks, so an early return leaves wUserId
    // unchanged.
    options.wUserId = static_cast<WORD>(dwUserId);
    if (pCorrupt->count())
        options.faults.dwCorrupt = dwCorrupt;
    // -1 means go on, since 0 and 2 are exit statuses.
    return -1;
}
