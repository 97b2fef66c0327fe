/*
 * Answers requests to the board's web interface. Each request must first pass an HTTP Basic
 * credential check. Only then are /reset and /config routed, and only for POST: a reset goes to
 * the boot loader, and the activeupdt form field switches the flash's boot server. Every answer is
 * a plain-text response that closes the connection.
 */
#include "sim/WebInterface.h"

#include "sim/Log.h"

#include <strings.h>

#include <optional>

namespace {

// Adds 6 bits per character and emits a byte whenever 8 or more bits are pending. For "QQ==", the
// first 'Q' gives bits 16 with count 6. The second gives (16<<6)|16 = 1040 with count 12, so count
// drops to 4 and (1040>>4)&0xFF = 65, 'A', is emitted. The first '=' stops decoding. Any other
// character, including whitespace, makes the whole text invalid.
std::optional<std::string> DecodeBase64(const std::string& strText) {
    std::string strOut;
    unsigned nBits = 0;
    int nCount = 0;
    for (char c : strText) {
        int nValue;
        if (c >= 'A' && c <= 'Z')
            nValue = c - 'A';
        else if (c >= 'a' && c <= 'z')
            nValue = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            nValue = c - '0' + 52;
        else if (c == '+')
            nValue = 62;
        else if (c == '/')
            nValue = 63;
        else if (c == '=')
            break;
        else
            return std::nullopt;
        // Bits shifted out at the top do no harm, because only the low nCount+8 bits are ever
        // read.
        nBits = (nBits << 6) | static_cast<unsigned>(nValue);
        nCount += 6;
        if (nCount >= 8) {
            nCount -= 8;
            strOut.push_back(static_cast<char>((nBits >> nCount) & 0xFF));
        }
    }
    return strOut;
}

// Compares in a time that depends only on the expected text, so the answer
// time tells nothing about how much of a guess was right.
bool SameText(const std::string& strGiven, const std::string& strExpected) {
    // A length mismatch already fails here. Given text shorter than the expected text is padded
    // with '\0', so a correct prefix still fails.
    unsigned nDiff = strGiven.size() == strExpected.size() ? 0 : 1;
    for (std::size_t i = 0; i < strExpected.size(); ++i) {
        const char cGiven = i < strGiven.size() ? strGiven[i] : '\0';
        nDiff |= static_cast<unsigned char>(cGiven ^ strExpected[i]);
    }
    return nDiff == 0;
}

// Any status not listed here gets the phrase "Error".
const char* Reason(int nStatus) {
    switch (nStatus) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    default:
        return "Error";
    }
}

// The value of one field of an application/x-www-form-urlencoded body.
std::optional<std::string> FormField(const std::string& strBody, const std::string& strName) {
    // Pairs are split on '&' and the first pair whose name equals strName exactly wins. The value
    // is returned without URL decoding. An empty body is seen as one empty pair.
    std::size_t nPos = 0;
    while (nPos <= strBody.size()) {
        std::size_t nEnd = strBody.find('&', nPos);
        if (nEnd == std::string::npos)
            nEnd = strBody.size();
        const std::string strPair = strBody.substr(nPos, nEnd - nPos);
        const auto nEq = strPair.find('=');
        if (nEq != std::string::npos && strPair.compare(0, nEq, strName) == 0)
            return strPair.substr(nEq + 1);
        nPos = nEnd + 1;
    }
    return std::nullopt;
}

} // namespace

// Content-Length counts the body's bytes. Each extra header must end in CRLF, because only one
// blank line follows before the body.
std::string CWebInterface::Response(int nStatus, const std::string& strBody,
                                    const std::string& strExtraHeaders) {
    return "HTTP/1.1 " + std::to_string(nStatus) + " " + Reason(nStatus) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(strBody.size()) +
           "\r\nConnection: close\r\n" + strExtraHeaders + "\r\n" + strBody;
}

bool CWebInterface::Authorized(const _HTTPREQUEST& request) const {
    const std::string strAuth = request.Header("Authorization");
    // The scheme name is compared without regard to case.
    if (strAuth.size() < 6 || ::strncasecmp(strAuth.c_str(), "Basic ", 6) != 0)
        return false;
    const auto strDecoded = DecodeBase64(strAuth.substr(6));
    if (!strDecoded)
        return false;
    // The user name cannot hold a ':'; the password may.
    const auto nColon = strDecoded->find(':');
    if (nColon == std::string::npos)
        return false;
    // Both parts are compared before the results are combined, so a wrong user name takes as long
    // as a wrong password.
    const bool bUser = SameText(strDecoded->substr(0, nColon), m_strUser);
    const bool bPassword = SameText(strDecoded->substr(nColon + 1), m_strPassword);
    return bUser && bPassword;
}

// Checks run in a fixed order: credentials (401), then path (404), then method (405), and only
// then the action.
std::string CWebInterface::Respond(const _HTTPREQUEST& request, const std::string& strPeer) {
    const char* pszMethod = request.strMethod.c_str();
    const char* pszPath = request.strPath.c_str();
    // Credentials first, so that nobody learns the interface's paths without them.
    if (!Authorized(request)) {
        LogEvent("http %s: %s %s refused: no valid credentials", strPeer.c_str(), pszMethod,
                 pszPath);
        return Response(401, "Unauthorized\n", "WWW-Authenticate: Basic realm=\"board\"\r\n");
    }
    if (request.strPath != "/reset" && request.strPath != "/config") {
        LogVerbose("http %s: %s %s -> 404", strPeer.c_str(), pszMethod, pszPath);
        return Response(404, "Not Found\n");
    }
    if (request.strMethod != "POST") {
        LogVerbose("http %s: %s %s -> 405", strPeer.c_str(), pszMethod, pszPath);
        return Response(405, "Method Not Allowed\n", "Allow: POST\r\n");
    }
    if (request.strPath == "/reset") {
        m_bootLoader.Reset("http " + strPeer);
        return Response(200, "Reset OK");
    }
    const auto strValue = FormField(request.strBody, "activeupdt");
    // Only exactly "0" or "1" is accepted, and a missing field is answered the same way.
    if (!strValue || (*strValue != "0" && *strValue != "1")) {
        LogEvent("http %s: POST /config without activeupdt=0|1", strPeer.c_str());
        return Response(400, "Bad Request: activeupdt=0|1 expected\n");
    }
    m_flash.SetBootServer(*strValue == "1");
    // The state is read back from the flash instead of echoing the request.
    LogEvent("http %s: boot server %s", strPeer.c_str(), m_flash.BootServer() ? "on" : "off");
    return Response(200, m_flash.BootServer() ? "Boot server on" : "Boot server off");
}
