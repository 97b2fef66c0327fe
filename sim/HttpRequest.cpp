/*
 * Parses one HTTP/1.1 request as its bytes arrive. Feed buffers input until the blank line that
 * ends the head, and ParseHead checks the request line and splits the headers. Feed then waits for
 * Content-Length body bytes and returns 200 with the body copied out. An oversized head gives 431,
 * a body above MAX_BODY gives 413, and any Transfer-Encoding gives 501.
 */
#include "sim/HttpRequest.h"

#include <algorithm>
#include <charconv>
#include <strings.h>

namespace {

// Strips spaces and tabs at both ends; an all-blank value becomes empty.
std::string Trim(const std::string& str) {
    const auto nFirst = str.find_first_not_of(" \t");
    if (nFirst == std::string::npos)
        return {};
    return str.substr(nFirst, str.find_last_not_of(" \t") - nFirst + 1);
}

} // namespace

std::string _HTTPREQUEST::Header(const std::string& strName) const {
    for (const auto& [strKey, strValue] : vecHeaders) {
        if (::strcasecmp(strKey.c_str(), strName.c_str()) == 0)
            return strValue;
    }
    return {};
}

// Returns 0 when the head is usable, otherwise the refusal status. The first line needs two spaces
// and a version starting with HTTP/1. The query after '?' is cut from the path, so /config?x=1
// gives /config.
int CHttpRequestParser::ParseHead(const std::string& strHead) {
    std::size_t nPos = 0;
    bool bFirst = true;
    while (nPos < strHead.size()) {
        std::size_t nEnd = strHead.find("\r\n", nPos);
        if (nEnd == std::string::npos)
            nEnd = strHead.size();
        const std::string strLine = strHead.substr(nPos, nEnd - nPos);
        nPos = nEnd + 2;
        if (bFirst) {
            // METHOD SP TARGET SP HTTP/1.x
            const auto nSp1 = strLine.find(' ');
            const auto nSp2 = strLine.find(' ', nSp1 + 1);
            if (nSp1 == std::string::npos || nSp2 == std::string::npos ||
                strLine.compare(nSp2 + 1, 7, "HTTP/1.") != 0)
                return 400;
            m_request.strMethod = strLine.substr(0, nSp1);
            const std::string strTarget = strLine.substr(nSp1 + 1, nSp2 - nSp1 - 1);
            m_request.strPath = strTarget.substr(0, strTarget.find('?'));
            bFirst = false;
            continue;
        }
        const auto nColon = strLine.find(':');
        // A header line without a colon, or with an empty name, makes the whole request malformed.
        if (nColon == std::string::npos || nColon == 0)
            return 400;
        m_request.vecHeaders.emplace_back(strLine.substr(0, nColon),
                                          Trim(strLine.substr(nColon + 1)));
    }
    if (!m_request.Header("Transfer-Encoding").empty())
        return 501;
    const std::string strLength = m_request.Header("Content-Length");
    if (!strLength.empty()) {
        auto [pEnd, ec] =
            std::from_chars(strLength.data(), strLength.data() + strLength.size(), m_nBodyLength);
        // The length must be decimal digits only; "-1" or "12a" fails here.
        if (ec != std::errc() || pEnd != strLength.data() + strLength.size())
            return 400;
        if (m_nBodyLength > MAX_BODY)
            return 413;
    }
    return 0;
}

int CHttpRequestParser::Feed(const char* pData, std::size_t nLength) {
    m_strBuffer.append(pData, nLength);
    // m_nBodyStart can serve as the flag because a body never starts at offset 0: the head ends
    // with four bytes of CRLFCRLF.
    if (m_nBodyStart == 0) {
        const auto nEnd = m_strBuffer.find("\r\n\r\n");
        if (nEnd == std::string::npos)
            return m_strBuffer.size() > MAX_HEADER ? 431 : 0;
        if (nEnd > MAX_HEADER)
            return 431;
        if (const int nStatus = ParseHead(m_strBuffer.substr(0, nEnd)))
            return nStatus;
        m_nBodyStart = nEnd + 4;
    }
    // Bytes beyond the declared body length are left in the buffer and never used.
    if (m_strBuffer.size() - m_nBodyStart < m_nBodyLength)
        return 0;
    m_request.strBody = m_strBuffer.substr(m_nBodyStart, m_nBodyLength);
    return 200;
}

bool CHttpRequestParser::WantsContinue() const {
    return m_nBodyStart != 0 && m_strBuffer.size() - m_nBodyStart < m_nBodyLength &&
           ::strcasecmp(m_request.Header("Expect").c_str(), "100-continue") == 0;
}
