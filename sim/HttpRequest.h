// Just enough HTTP/1.1 for the host's libcurl requests: one request per
// connection, a body only with Content-Length.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct _HTTPREQUEST {
    std::string strMethod;
    std::string strPath; // without a query
    std::vector<std::pair<std::string, std::string>> vecHeaders;
    std::string strBody;

    // Value of the first header of that name (any letter case), or "".
    std::string Header(const std::string& strName) const;
};

class CHttpRequestParser {
public:
    static constexpr std::size_t MAX_HEADER = 8192;
    static constexpr std::size_t MAX_BODY = 4096;

    // Takes the next bytes. Returns 0 while more are needed, 200 once the
    // request is complete (Request() then holds it), or the HTTP status to
    // refuse a malformed request with.
    int Feed(const char* pData, std::size_t nLength);

    // The header asks for "100 Continue" before the body is sent, and the
    // body has not yet arrived.
    bool WantsContinue() const;

    const _HTTPREQUEST& Request() const { return m_request; }

private:
    int ParseHead(const std::string& strHead);

    std::string m_strBuffer;
    std::size_t m_nBodyStart = 0; // 0 until the head is complete
    std::size_t m_nBodyLength = 0;
    _HTTPREQUEST m_request;
};
