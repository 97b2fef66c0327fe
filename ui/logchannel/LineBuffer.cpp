/*
 * Holds the log text in one vector ending in a 0 terminator, plus a vector of line starts. Append
 * writes at m_nPos. On CR it moves m_nPos back to the current line's start, and on LF it calls
 * NewLine. NewLine ends the line with CR LF and drops the oldest line once m_nMaxLines starts are
 * held.
 */
#include "ui/logchannel/LineBuffer.h"

#include <algorithm>

namespace {
constexpr wchar_t kCR = 13;
constexpr wchar_t kLF = 10;
} // namespace

CLineBuffer::CLineBuffer() {
    Clear();
}

// Grows in large steps so that reallocations stay rare.
template <class V> void CLineBuffer::Reserve(V& v, size_t nNeeded, size_t nStep) {
    // Example: with capacity 100, a need of 101 and a step of 32000, the vector reserves 32100.
    if (nNeeded > v.capacity())
        v.reserve(v.capacity() + std::max(nStep, nNeeded - v.capacity()));
}

void CLineBuffer::Clear() {
    m_text.assign(1, 0);
    // The memory from earlier text is released first, then a fresh block of 32 characters per line
    // is reserved (32000 for 1000 lines).
    m_text.shrink_to_fit();
    Reserve(m_text, 1, 32 * static_cast<size_t>(m_nMaxLines));
    m_lineStarts.assign(1, 0);
    Reserve(m_lineStarts, 1, static_cast<size_t>(m_nMaxLines));
    m_nPos = 0;
    m_nDroppedLines = 0;
    m_nDroppedChars = 0;
}

void CLineBuffer::NewLine() {
    // The rest of the current line stays, whatever was overwritten before.
    Reserve(m_text, m_text.size() + 2, 32 * static_cast<size_t>(m_nMaxLines));
    m_text.back() = kCR;
    m_text.push_back(kLF);
    m_text.push_back(0);
    m_nPos = static_cast<int>(m_text.size()) - 1;

    if (static_cast<int>(m_lineStarts.size()) >= m_nMaxLines) {
        const int d = m_lineStarts[1];
        m_text.erase(m_text.begin(), m_text.begin() + d);
        m_lineStarts.erase(m_lineStarts.begin());
        for (int& nStart : m_lineStarts)
            nStart -= d;
        m_nPos -= d;
        ++m_nDroppedLines;
        m_nDroppedChars += d;
    }
    Reserve(m_lineStarts, m_lineStarts.size() + 1, static_cast<size_t>(m_nMaxLines));
    m_lineStarts.push_back(m_nPos);
}

void CLineBuffer::Append(const wchar_t* pszText) {
    for (const wchar_t* p = pszText; *p; ++p) {
        if (*p == kLF) {
            NewLine();
        } else if (*p == kCR) {
            // CR only moves the insertion point. Later characters overwrite from the line's start,
            // so "abc\rX" leaves "Xbc".
            m_nPos = m_lineStarts.back();
        } else {
            const size_t nPos = static_cast<size_t>(m_nPos);
            // At the terminator the text grows: a new 0 is appended and the old terminator slot
            // takes the character.
            if (nPos == m_text.size() - 1) {
                Reserve(m_text, m_text.size() + 1, 32 * static_cast<size_t>(m_nMaxLines));
                m_text.push_back(0);
            }
            m_text[nPos] = *p;
            ++m_nPos;
        }
    }
}
