/*
 * Builds one CLI11 app from every registered subcommand and parses the command line. It returns
 * the exit code the chosen command's callback stored, or the parser's own code for help, version
 * and usage errors.
 */
#include "cli/Command.h"

#include <iostream>

// A function-local static is built on first use, so other files' static registration objects find
// it ready whatever their initialization order.
std::vector<CommandSetup>& CCommandRegistry::Commands() {
    static std::vector<CommandSetup> commands;
    return commands;
}

int main(int argc, char** argv) {
    CLI::App app{"quorvel-cli: prepare PIC32 firmware images and bring them into boards"};
    // Exactly one subcommand is required, so a bare invocation is a parse error and returns
    // EXIT_USAGE.
    app.require_subcommand(1);
    app.set_version_flag("--version-info", "Quorvel 3.6");

    int nExit = EXIT_OK;
    for (const auto& setup : CCommandRegistry::Commands())
        setup(app, nExit);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line naming the problem, then where to look.
        std::cerr << "quorvel-cli: " << e.what() << "\nTry 'quorvel-cli --help'.\n";
        return EXIT_USAGE;
    }
    return nExit;
}
