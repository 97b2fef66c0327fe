/*
 * Sends one POST through the lazily loaded libcurl table and collects the reply. Post clears the
 * previous results and builds an easy handle. It applies the URL, an optional proxy, Basic
 * authentication and the time-out, plus a progress callback that aborts the transfer when a stop
 * signal is attached. WriteCallback widens each received byte to one code unit and appends it to
 * the header or body string. The handle is cleaned up before Post returns.
 */
#include "bootloader/HttpPost.h"

#include "bootloader/CurlLibrary.h"
#include "bootloader/SplitAddress.h"
#include "bootloader/StopSignal.h"

#include <cstring>
#include <cwctype>
#include <vector>

namespace {

// Compares per code unit after towlower, lengths first, so "HTTP" matches "http" but "https" does
// not.
bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
    size_t n = std::wcslen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

} // namespace

_PROXYSPEC ParseProxySpec(const std::wstring& strSpec) {
    std::vector<std::wstring> parts;
    SplitAddress(strSpec, parts);

    _PROXYSPEC spec;
    if (!parts.empty()) {
        long nType = -1;
        if (EqualsNoCase(parts[0], L"http"))
            nType = PROXY_HTTP;
        else if (EqualsNoCase(parts[0], L"socks4"))
            nType = PROXY_SOCKS4;
        else if (EqualsNoCase(parts[0], L"socks5"))
            nType = PROXY_SOCKS5;
        // A type word was found, so the address is rebuilt from the next two parts and any further
        // parts are dropped, e.g. "socks4:proxy:1080:x" gives "proxy:1080".
        if (nType >= 0) {
            spec.nType = nType;
            std::wstring strAddress = parts.size() > 1 ? parts[1] : std::wstring();
            if (parts.size() > 2)
                strAddress += L":" + parts[2];
            spec.strAddress = ToNarrow(strAddress);
            return spec;
        }
    }
    // Without a type word (or with empty text) the whole original text, not the split parts,
    // becomes a SOCKS5 address, so "host:1080" stays as written.
    spec.nType = PROXY_SOCKS5;
    spec.strAddress = ToNarrow(strSpec);
    return spec;
}

// Keeps the low 8 bits of each code unit; characters above U+00FF map to that byte and are not
// rejected.
std::string ToNarrow(const std::wstring& str) {
    std::string out(str.size(), '\0');
    for (size_t i = 0; i < str.size(); ++i)
        out[i] = static_cast<char>(str[i] & 0xFF);
    return out;
}

// Each byte becomes the code unit of the same value; reading stops at nLength or the first NUL,
// whichever comes first.
std::wstring ToWide(const char* pData, size_t nLength) {
    std::wstring out;
    out.reserve(nLength);
    for (size_t i = 0; i < nLength && pData[i] != '\0'; ++i)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(pData[i])));
    return out;
}

// Returns the full byte count, even when a NUL cut the text short; a smaller count would make
// libcurl abort the transfer.
size_t CHttpPost::WriteCallback(char* pData, size_t nSize, size_t nCount, void* pTarget) {
    size_t n = nSize * nCount;
    static_cast<std::wstring*>(pTarget)->append(ToWide(pData, n));
    return n;
}

// A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK; the four
// transfer counts are ignored.
int CHttpPost::ProgressCallback(void* pStop, long long, long long, long long, long long) {
    return static_cast<CStopSignal*>(pStop)->IsRequested() ? 1 : 0;
}

bool CHttpPost::Post(const std::wstring& strUrl, const std::string& strBody) {
    // Clears earlier results first so no early return leaves stale values; m_nResult is set on
    // every path below.
    m_strHeader.clear();
    m_strResponse.clear();
    m_nHttpStatus = 0;
    m_strError.clear();

    std::string strLoadError;
    const _CURLAPI* pCurl = CurlLibrary(&strLoadError);
    if (pCurl == nullptr) {
        m_nResult = CURLE_FAILED_INIT;
        m_strError = ToWide(strLoadError.data(), strLoadError.size());
        return false;
    }
    CURL* hCurl = pCurl->easy_init();
    if (hCurl == nullptr) {
        m_nResult = CURLE_FAILED_INIT;
        return false;
    }
    // The narrow copies are locals that stay alive until the handle is cleaned up at the end of
    // Post.
    const std::string strNarrowUrl = ToNarrow(strUrl);
    pCurl->easy_setopt(hCurl, CURLOPT_URL, strNarrowUrl.c_str());

    _PROXYSPEC proxy;
    if (!m_strProxy.empty()) {
        proxy = ParseProxySpec(m_strProxy);
        pCurl->easy_setopt(hCurl, CURLOPT_PROXY, proxy.strAddress.c_str());
        pCurl->easy_setopt(hCurl, CURLOPT_PROXYTYPE, proxy.nType);
    }

    const std::string strUser = ToNarrow(m_strUser);
    const std::string strPassword = ToNarrow(m_strPassword);
    // An empty user name sends no credentials; a non-empty one sends Basic authentication with the
    // password, even an empty one.
    if (!strUser.empty()) {
        pCurl->easy_setopt(hCurl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        pCurl->easy_setopt(hCurl, CURLOPT_USERNAME, strUser.c_str());
        pCurl->easy_setopt(hCurl, CURLOPT_PASSWORD, strPassword.c_str());
    }

    // Job threads run beside others: no signals from name resolution.
    pCurl->easy_setopt(hCurl, CURLOPT_NOSIGNAL, 1L);
    pCurl->easy_setopt(hCurl, CURLOPT_TIMEOUT, TRANSFER_TIMEOUT_S);
    // With a stop signal, progress reporting is switched on so libcurl calls ProgressCallback
    // during the transfer; without one it stays off.
    if (m_pStop != nullptr) {
        pCurl->easy_setopt(hCurl, CURLOPT_NOPROGRESS, 0L);
        pCurl->easy_setopt(hCurl, CURLOPT_XFERINFOFUNCTION, &CHttpPost::ProgressCallback);
        pCurl->easy_setopt(hCurl, CURLOPT_XFERINFODATA, m_pStop);
    } else {
        pCurl->easy_setopt(hCurl, CURLOPT_NOPROGRESS, 1L);
    }
    pCurl->easy_setopt(hCurl, CURLOPT_WRITEFUNCTION, &CHttpPost::WriteCallback);
    // No header function is set, so libcurl feeds header lines through WriteCallback too, with
    // m_strHeader as target.
    pCurl->easy_setopt(hCurl, CURLOPT_HEADERDATA, &m_strHeader);
    pCurl->easy_setopt(hCurl, CURLOPT_WRITEDATA, &m_strResponse);
    pCurl->easy_setopt(hCurl, CURLOPT_POST, 1L);
    pCurl->easy_setopt(hCurl, CURLOPT_POSTFIELDS, strBody.c_str());
    // The explicit size makes libcurl send exactly strBody.size() bytes instead of stopping at a
    // NUL.
    pCurl->easy_setopt(hCurl, CURLOPT_POSTFIELDSIZE, static_cast<long>(strBody.size()));

    m_nResult = pCurl->easy_perform(hCurl);
    // The status is read even after a failed transfer.
    pCurl->easy_getinfo(hCurl, CURLINFO_RESPONSE_CODE, &m_nHttpStatus);
    pCurl->easy_cleanup(hCurl);
    return m_nResult == CURLE_OK;
}
