// The web interface through libcurl, the client the host uses.
#include "SimProcess.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace {

// The password has the characters that break credentials put into a URL.
const std::string PASSWORD = "s3:cr@t";

struct _HTTPRESULT {
    long nStatus = 0;
    std::string strHeaders;
    std::string strBody;
};

size_t Append(char* pData, size_t nSize, size_t nCount, void* pTarget) {
    static_cast<std::string*>(pTarget)->append(pData, nSize * nCount);
    return nSize * nCount;
}

_HTTPRESULT Request(const std::string& strEndpoint, const char* pszMethod,
                    const std::string& strPath, const std::string& strBody,
                    const std::string& strUser, const std::string& strPassword,
                    bool bExpectContinue = false) {
    static const bool s_bInit = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    EXPECT_TRUE(s_bInit);
    _HTTPRESULT result;
    CURL* pCurl = curl_easy_init();
    const std::string strUrl = "http://" + strEndpoint + strPath;
    curl_easy_setopt(pCurl, CURLOPT_URL, strUrl.c_str());
    curl_easy_setopt(pCurl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(pCurl, CURLOPT_CUSTOMREQUEST, pszMethod);
    if (std::string(pszMethod) == "POST") {
        curl_easy_setopt(pCurl, CURLOPT_POSTFIELDS, strBody.c_str());
        curl_easy_setopt(pCurl, CURLOPT_POSTFIELDSIZE, static_cast<long>(strBody.size()));
    }
    if (!strUser.empty()) {
        curl_easy_setopt(pCurl, CURLOPT_USERNAME, strUser.c_str());
        curl_easy_setopt(pCurl, CURLOPT_PASSWORD, strPassword.c_str());
    }
    curl_slist* pHeaders =
        bExpectContinue ? curl_slist_append(nullptr, "Expect: 100-continue") : nullptr;
    curl_easy_setopt(pCurl, CURLOPT_HTTPHEADER, pHeaders);
    // A server that never sends 100 Continue would cost the whole wait.
    curl_easy_setopt(pCurl, CURLOPT_EXPECT_100_TIMEOUT_MS, 10000L);
    curl_easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(pCurl, CURLOPT_WRITEDATA, &result.strBody);
    curl_easy_setopt(pCurl, CURLOPT_HEADERFUNCTION, Append);
    curl_easy_setopt(pCurl, CURLOPT_HEADERDATA, &result.strHeaders);
    EXPECT_EQ(curl_easy_perform(pCurl), CURLE_OK) << strUrl;
    curl_easy_getinfo(pCurl, CURLINFO_RESPONSE_CODE, &result.nStatus);
    curl_easy_cleanup(pCurl);
    curl_slist_free_all(pHeaders);
    return result;
}

} // namespace

TEST(SimHttp, AnswersOnlyWithTheBoardsCredentials) {
    CSimProcess sim({"--http", "127.0.0.1:0", "--user", "admin"},
                    {"QUORVEL_SIM_PASSWORD=" + PASSWORD});
    const std::string strHttp = sim.Endpoint("http");
    struct {
        const char* pszName;
        const char* pszMethod;
        const char* pszPath;
        std::string strUser;
        std::string strPassword;
        long nStatus;
    } const cases[] = {
        {"reset", "POST", "/reset", "admin", PASSWORD, 200},
        {"wrong password", "POST", "/reset", "admin", "kelvar", 401},
        {"password with a tail", "POST", "/reset", "admin", PASSWORD + "x", 401},
        {"wrong user", "POST", "/reset", "kelvar", PASSWORD, 401},
        {"no credentials", "POST", "/reset", "", "", 401},
        {"other path", "POST", "/status", "admin", PASSWORD, 404},
        {"other method", "GET", "/reset", "admin", PASSWORD, 405},
    };
    for (const auto& c : cases) {
        const _HTTPRESULT result =
            Request(strHttp, c.pszMethod, c.pszPath, " ", c.strUser, c.strPassword);
        EXPECT_EQ(result.nStatus, c.nStatus) << c.pszName;
        if (c.nStatus == 401) {
            EXPECT_NE(result.strHeaders.find("WWW-Authenticate: Basic"), std::string::npos)
                << c.pszName;
        }
    }
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    const std::string strLog = sim.Log();
    EXPECT_NE(strLog.find("reset (http 127.0.0.1:"), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find(PASSWORD), std::string::npos) << "the password must never be logged";
}

// /config switches the boot server, which decides whether the frames may
// touch the boot loader's own flash.
TEST(SimHttp, ConfigSwitchesTheBootServer) {
    CSimProcess sim({"--http", "127.0.0.1:0", "--tcp", "127.0.0.1:0"});
    const std::string strHttp = sim.Endpoint("http");
    CLink link = CLink::Tcp(sim.TcpPort());
    struct {
        const char* pszBody;
        bool bExpectContinue;
        long nStatus;
        std::int32_t nEraseStatus; // erasing the boot flash afterwards
    } const cases[] = {
        {"activeupdt=1", false, 200, 0},
        {"activeupdt=0", true, 200, -2},
        {"activeupdt=1", true, 200, 0},
        {"activeupdt=2", false, 400, 0}, // refused: the switch stays on
        {"activeupdt=0", false, 200, -2},
    };
    for (const auto& c : cases) {
        const _HTTPRESULT result =
            Request(strHttp, "POST", "/config", c.pszBody, "kelvar", "kelvar", c.bExpectContinue);
        EXPECT_EQ(result.nStatus, c.nStatus) << c.pszBody;
        link.Send(Frame(0, 0x1FC00000));
        EXPECT_EQ(link.Receive(6), StatusReply(c.nEraseStatus)) << c.pszBody;
    }
}

// Requests libcurl never sends, written to a raw socket: each gets its status
// and the connection, not the simulator, ends.
TEST(SimHttp, RefusesMalformedRequests) {
    CSimProcess sim({"--http", "127.0.0.1:0"});
    const std::string strHttp = sim.Endpoint("http");
    const int nPort = std::stoi(strHttp.substr(strHttp.rfind(':') + 1));
    const std::string strAuth = "Authorization: Basic a2VsdmFyOmtlbHZhcg==\r\n"; // kelvar:kelvar
    struct {
        std::string strRequest;
        const char* pszStatusLine;
    } const cases[] = {
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
        {"POST /config HTTP/1.1\r\nno colon\r\n\r\n", "HTTP/1.1 400"},
        {"POST /config HTTP/1.1\r\n" + strAuth + "Content-Length: x\r\n\r\n", "HTTP/1.1 400"},
        {"POST /config HTTP/1.1\r\n" + strAuth + "Transfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 501"},
        {"POST /config HTTP/1.1\r\n" + strAuth + "Content-Length: 99999\r\n\r\n", "HTTP/1.1 413"},
        {"POST /config HTTP/1.1\r\n" + std::string(9000, 'a'), "HTTP/1.1 431"},
        {"POST /config?x=1 HTTP/1.1\r\n" + strAuth + "Content-Length: 12\r\n\r\nactiveupdt=1",
         "HTTP/1.1 200"},
    };
    for (const auto& c : cases) {
        CLink link = CLink::Tcp(nPort);
        link.Send(Bytes(c.strRequest.begin(), c.strRequest.end()));
        const std::string strStatusLine(c.pszStatusLine);
        const Bytes reply = link.Receive(strStatusLine.size());
        EXPECT_EQ(std::string(reply.begin(), reply.end()), strStatusLine)
            << c.strRequest.substr(0, 40);
        EXPECT_TRUE(link.WaitClosed());
    }
}
