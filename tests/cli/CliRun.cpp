/*
 * Starts the built quorvel-cli binary as a child process and records how it ended. RunCli copies
 * the test's environment with XDG_CONFIG_HOME replaced. It forks, points the child's stdin at
 * /dev/null and its stdout and stderr at two files in a CTempDir, then waits and reads both files
 * back into a _CLIRESULT. CTempDir owns that folder and deletes it, with everything in it, when
 * RunCli returns, which is after the output has been read.
 */
#include "CliRun.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
std::string ReadAll(const std::string& strPath) {
    std::ostringstream text;
    // The stream is opened in binary so the child's output comes back byte for byte.
    text << std::ifstream(strPath, std::ios::binary).rdbuf();
    return text.str();
}
} // namespace

CTempDir::CTempDir() {
    // mkdtemp replaces the XXXXXX in place; if it fails, m_strPath is left empty.
    char szTemplate[] = "/tmp/quorvel-cli-XXXXXX";
    if (mkdtemp(szTemplate))
        m_strPath = szTemplate;
}

CTempDir::~CTempDir() {
    std::error_code ec;
    // The error_code overload of remove_all keeps the destructor from throwing.
    std::filesystem::remove_all(m_strPath, ec);
}

_CLIRESULT RunCli(const std::vector<std::string>& args, const std::string& strConfigHome) {
    CTempDir io;
    const std::string strOutPath = io.Path() + "/out", strErrPath = io.Path() + "/err";
    const std::string strProgram = std::string(QUORVEL_BIN_DIR) + "/quorvel-cli";

    std::vector<std::string> env;
    // Every existing XDG_CONFIG_HOME entry is dropped before the new one is appended, so the child
    // sees exactly one value. rfind with position 0 only tests for the prefix.
    for (char** p = environ; *p; ++p)
        if (std::string(*p).rfind("XDG_CONFIG_HOME=", 0) != 0)
            env.emplace_back(*p);
    env.push_back("XDG_CONFIG_HOME=" + strConfigHome);
    // Both pointer arrays are built before fork, so the child only opens files, duplicates
    // descriptors and calls execve. The pointers stay valid because env and all are not changed
    // after this point.
    std::vector<char*> envp, argv;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {strProgram};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& s : all)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    _CLIRESULT result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(strOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(strErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit code 127 is used both here and after a failed execve, so the caller sees the same
        // result for either setup failure.
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(strProgram.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int nStatus = 0;
    // nExit keeps its -1 default if fork or waitpid fails or if the child ends by a signal.
    if (pid > 0 && waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus))
        result.nExit = WEXITSTATUS(nStatus);
    // The files are read only after waitpid, so they hold the child's complete output.
    result.strOut = ReadAll(strOutPath);
    result.strErr = ReadAll(strErrPath);
    return result;
}
