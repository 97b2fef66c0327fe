// The text a log box shows, kept like a simple terminal: CR returns to the
// start of the current line, LF ends it and starts a new one, and only the
// last m_nMaxLines line starts (999 finished lines and the current one) stay.
// One thread only (the consumer).
#pragma once

#include <cstddef>
#include <vector>

class CLineBuffer {
public:
    CLineBuffer();

    // Takes in the text up to its terminating 0.
    void Append(const wchar_t* pszText);
    // Empties the buffer and the dropped counters.
    void Clear();

    // The whole text, 0-terminated; every finished line ends with CR LF.
    const wchar_t* GetText() const { return m_text.data(); }
    int GetLength() const { return static_cast<int>(m_text.size()) - 1; }
    int GetLineCount() const { return static_cast<int>(m_lineStarts.size()); }

    std::vector<wchar_t> m_text;   // always ends with one 0 terminator
    std::vector<int> m_lineStarts; // start of every line held; last: the current line
    int m_nPos = 0;                // insertion position, at most the terminator's index
    int m_nMaxLines = 1000;
    int m_nDroppedLines = 0; // lines removed from the top since the box last showed the text
    int m_nDroppedChars = 0; // characters removed likewise

private:
    void NewLine();
    template <class V> void Reserve(V& v, std::size_t nNeeded, std::size_t nStep);
};
