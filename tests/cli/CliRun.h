// Runs build/bin/quorvel-cli as a process with its own settings folder.
#pragma once

#include <string>
#include <vector>

struct _CLIRESULT {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

// Runs quorvel-cli with args, XDG_CONFIG_HOME set to strConfigHome, stdin
// empty; waits for it to end.
_CLIRESULT RunCli(const std::vector<std::string>& args, const std::string& strConfigHome);

// A fresh temporary folder, removed with the object.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};
