/*
 * Resets the board and switches its boot server. ResetBoard takes the serial path through
 * ResetSerial when IsSerialPortText matches: it opens the port, sends RESET_FRAME and checks a
 * 5-byte reply. Otherwise ResetBoard posts to "/reset", and SetBootServer always posts to
 * "/config". Both HTTP requests go through PostToBoard, which builds the URL from BoardHost (the
 * URL parser from CurlLibrary) and hands the _BOARDACCESS credentials, proxy and stop signal to
 * CHttpPost. After each accepted step, Pause waits the configured time.
 */
#include "bootloader/BoardControl.h"

#include "bootloader/CurlLibrary.h"
#include "bootloader/HttpPost.h"
#include "bootloader/SerialSetup.h"
#include "bootloader/SplitAddress.h"
#include "bootloader/StopSignal.h"
#include "image/Crc16.h"
#include "portio/PortIO_All.h"
#include "ui/logchannel/StdOut.h"

#include <chrono>
#include <cstring>
#include <cwctype>
#include <thread>
#include <vector>

namespace {

void Pause(const _BOARDACCESS& access, DWORD dwMilliseconds) {
    // With a stop signal the wait can end early; without one the thread sleeps the full time.
    if (access.pStop != nullptr)
        access.pStop->WaitFor(dwMilliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

std::wstring BoardUrl(const std::wstring& strPort, const char* pszPath) {
    std::string strHost = BoardHost(strPort);
    // For example, port text "host:8080" with "/reset" gives "host/reset", since BoardHost drops
    // the port number; an empty host leaves only the path.
    return ToWide(strHost.data(), strHost.size()) + ToWide(pszPath, std::strlen(pszPath));
}

// One POST to the board's web interface; logs the reply body or "Post error".
bool PostToBoard(const std::wstring& strPort, const char* pszPath, const std::string& strBody,
                 const std::wstring& strProxy, const _BOARDACCESS& access) {
    CHttpPost post;
    post.m_strUser = access.strUser;
    post.m_strPassword = access.strPassword;
    post.m_strProxy = strProxy;
    post.m_pStop = access.pStop;
    // On a transport failure, CHttpPost's own error text (if any) is logged first, then "Post
    // error".
    if (!post.Post(L"http://" + BoardUrl(strPort, pszPath), strBody)) {
        if (!post.m_strError.empty())
            OutPrintf(L"%ls\r\n", post.m_strError.c_str());
        OutPrintf(L"Post error\r\n");
        return false;
    }
    // The board refused (wrong login, bad request): its text, then the error,
    // so the job does not go on as if the board had done it.
    std::wstring strReply = post.m_strResponse;
    if (post.m_nHttpStatus >= 400) {
        // Trailing CR/LF are stripped so the body and "Post error" are not separated by an empty
        // line.
        while (!strReply.empty() && (strReply.back() == L'\n' || strReply.back() == L'\r'))
            strReply.pop_back();
        OutPrintf(L"%ls\r\nPost error\r\n", strReply.c_str());
        return false;
    }
    OutPrintf(L"%ls\r\n", strReply.c_str());
    return true;
}

bool ResetSerial(const std::wstring& strPort, const _BOARDACCESS& access) {
    CPortIO_All port;
    // The port is configured from the text before Open, which then uses those settings.
    ConfigureSerialPort(port, strPort);
    bool bOk = false;
    if (!port.Open()) {
        OutPrintf(L"Reset error Open Port %ls\r\n", strPort.c_str());
    } else {
        OutPrintf(L"Post Reset\r\n");
        BYTE reply[5];
        port.Write(RESET_FRAME, sizeof RESET_FRAME);
        // Waits up to RESET_REPLY_TIMEOUT ms for all 5 reply bytes.
        if (!port.ReadBlock(reply, sizeof reply, RESET_REPLY_TIMEOUT)) {
            OutPrintf(L"Reset timeout\r\n");
        } else if (IsResetReplyOk(reply)) {
            // The port is closed before the pause, so it is not held open while the board
            // restarts.
            port.Close();
            OutPrintf(L"Reset OK\r\n");
            Pause(access, access.dwResetWait);
            bOk = true;
        } else {
            OutPrintf(L"Reset error\r\n");
        }
    }
    port.Close();
    return bOk;
}

} // namespace

bool IsResetReplyOk(const BYTE* pReply) {
    return Crc16Buffer(pReply, 5) == 0 && pReply[2] == 1;
}

bool IsSerialPortText(const std::wstring& strPort) {
    std::vector<std::wstring> fields;
    if (SplitAddress(strPort, fields) == 0)
        return false;
    const std::wstring& strFirst = fields[0];
    // A leading slash marks a device path.
    if (strFirst[0] == L'/')
        return true;
    // "COM3" and "com3" both match; a first field shorter than three characters does not.
    return strFirst.size() >= 3 && std::towupper(strFirst[0]) == L'C' &&
           std::towupper(strFirst[1]) == L'O' && std::towupper(strFirst[2]) == L'M';
}

std::string BoardHost(const std::wstring& strPort) {
    std::string strHost;
    const _CURLAPI* pCurl = CurlLibrary();
    // When no libcurl is available the host is empty, and the URL then consists of the path alone.
    if (pCurl == nullptr)
        return strHost;
    CURLU* hUrl = pCurl->url();
    if (hUrl == nullptr)
        return strHost;
    const std::string strUrl = "http://" + ToNarrow(strPort) + "/";
    if (pCurl->url_set(hUrl, CURLUPART_URL, strUrl.c_str(), 0) == CURLUE_OK) {
        // A text that brings a path of its own (a device path) names no host.
        char* pszPath = nullptr;
        char* pszHost = nullptr;
        // The host is taken only when the parsed path is exactly "/"; a text that brings its own
        // path leaves the host empty.
        if (pCurl->url_get(hUrl, CURLUPART_PATH, &pszPath, 0) == CURLUE_OK &&
            std::strcmp(pszPath, "/") == 0 &&
            pCurl->url_get(hUrl, CURLUPART_HOST, &pszHost, 0) == CURLUE_OK)
            strHost = pszHost;
        pCurl->free(pszPath);
        pCurl->free(pszHost);
    }
    pCurl->url_cleanup(hUrl);
    return strHost;
}

bool ResetBoard(const std::wstring& strPort, const std::wstring& strProxy,
                const _BOARDACCESS& access) {
    std::vector<std::wstring> fields;
    // With no first field the function fails without writing a log line.
    if (SplitAddress(strPort, fields) == 0)
        return false;
    if (IsSerialPortText(strPort))
        return ResetSerial(strPort, access);

    OutPrintf(L"Post Reset\r\n");
    // The body is a single space, not an empty string.
    if (!PostToBoard(strPort, "/reset", " ", strProxy, access))
        return false;
    // The pause runs only after the board accepted the post.
    Pause(access, access.dwHttpResetWait);
    return true;
}

bool SetBootServer(const std::wstring& strPort, int nOn, const std::wstring& strProxy,
                   const _BOARDACCESS& access) {
    // nOn is formatted as given, so 1 gives "activeupdt=1"; any other nonzero value is sent as its
    // digits while the log says "Activating".
    const std::string strBody = "activeupdt=" + std::to_string(nOn);
    OutPrintf(L"%ls UpdateBootServer\r\n", nOn != 0 ? L"Activating" : L"Disabling");
    if (!PostToBoard(strPort, "/config", strBody, strProxy, access))
        return false;
    Pause(access, access.dwBootServerWait);
    return true;
}
