// The board's web interface: POST /reset restarts the board into its boot
// loader, POST /config with activeupdt=0|1 switches its boot server. Every
// request must carry HTTP Basic credentials matching the board's account.
#pragma once

#include "sim/BootLoader.h"
#include "sim/Flash.h"
#include "sim/HttpRequest.h"

#include <string>

class CWebInterface {
public:
    CWebInterface(CFlash& flash, CBootLoader& bootLoader, std::string strUser,
                  std::string strPassword)
        : m_flash(flash), m_bootLoader(bootLoader), m_strUser(std::move(strUser)),
          m_strPassword(std::move(strPassword)) {}

    // The whole response (status line, headers, body) to one request.
    std::string Respond(const _HTTPREQUEST& request, const std::string& strPeer);

    // A response with status nStatus and a short text body.
    static std::string Response(int nStatus, const std::string& strBody,
                                const std::string& strExtraHeaders = {});

private:
    bool Authorized(const _HTTPREQUEST& request) const;

    CFlash& m_flash;
    CBootLoader& m_bootLoader;
    std::string m_strUser;
    std::string m_strPassword;
};
