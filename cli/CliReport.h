// How the command line shows what the desktop application shows in boxes:
// error boxes as text on stderr, progress as a bar on stderr when stderr is
// a terminal (nothing otherwise, so logs and pipes stay clean).
#pragma once

#include "platform/Report.h"

#include <mutex>
#include <string>

class CCliReport : public CReport {
public:
    CCliReport();

    // Any thread. Ends a progress bar that is showing, then writes the text
    // (one line end added when it has none).
    void ErrorBox(const std::wstring& strText) override;

    // "\r<pass> [#####.....] done/total" on a terminal; nTotal 0 ends the bar.
    void Progress(const wchar_t* pszPass, unsigned nDone, unsigned nTotal) override;

private:
    void EndBarLocked();

    std::mutex m_lock;
    bool m_bTerminal;
    bool m_bBarShowing = false;
};
