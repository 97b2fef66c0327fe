// What long-running work (document preparation, update jobs) tells the person
// at the keyboard besides log lines: error boxes and progress. The desktop
// application and the command line each implement it.
#pragma once

#include <string>

class CReport {
public:
    virtual ~CReport() = default;

    // Shows a hard error. The desktop application shows a modal box with the
    // error icon and returns once the user dismissed it; the command line
    // prints the text to stderr. Callable from any thread.
    virtual void ErrorBox(const std::wstring& strText) = 0;

    // Progress of the current pass: nDone of nTotal units (pages or rows).
    // pszPass names the pass ("Writing", "Verifing"); nTotal 0 ends the bar.
    virtual void Progress(const wchar_t* pszPass, unsigned nDone, unsigned nTotal) = 0;
};
