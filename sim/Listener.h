// A listening TCP socket that hands every accepted connection to a callback.
#pragma once

#include "sim/Pollable.h"
#include "sim/UniqueFd.h"

#include <functional>

class CListener : public CPollable {
public:
    using AcceptFn = std::function<void(CUniqueFd)>;

    CListener(CUniqueFd fd, AcceptFn fnAccept)
        : m_fd(std::move(fd)), m_fnAccept(std::move(fnAccept)) {}

    int Fd() const override { return m_fd.Get(); }
    short Events() const override;
    void OnReady(short nRevents) override;

private:
    CUniqueFd m_fd;
    AcceptFn m_fnAccept;
};
