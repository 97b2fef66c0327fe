// Subcommands of quorvel-cli register themselves here, one file each, so a new
// command is one new file and main() never changes.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

// Exit codes of every subcommand.
enum : int {
    EXIT_OK = 0,      // the work fully succeeded
    EXIT_FAILED = 1,  // the work failed (unreadable file, failed job, ...)
    EXIT_USAGE = 2,   // the command line was wrong
};

// Adds one subcommand to the application. The callback it installs on the
// subcommand stores the command's exit code into nExit.
using CommandSetup = std::function<void(CLI::App& app, int& nExit)>;

class CCommandRegistry {
public:
    static std::vector<CommandSetup>& Commands();

    struct Entry {
        explicit Entry(CommandSetup setup) { Commands().push_back(std::move(setup)); }
    };
};

// In a command's .cpp: QUORVEL_COMMAND(SetupInfo) where
// void SetupInfo(CLI::App& app, int& nExit) adds the subcommand.
#define QUORVEL_COMMAND(fn) static const CCommandRegistry::Entry s_command_##fn{fn}
