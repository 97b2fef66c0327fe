/*
 * Checks that the last error is kept per thread, and that errno values map to fixed Win32 error
 * numbers whose messages are known.
 */
#include "platform/LastError.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_TIMEOUT);
    DWORD other = 1;
    std::thread([&] {
        other = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    // A new thread starts with ERROR_SUCCESS, and its own SetLastError does not reach the calling
    // thread.
    EXPECT_EQ(other, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
}

TEST(LastError, ErrnoMapsToWin32Numbers) {
    const std::pair<int, DWORD> cases[] = {
        {ENOENT, 2},      {EACCES, 5},      {EBUSY, 170},       {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061}, {ECONNRESET, 10054}, {ENETUNREACH, 10051},
        {EHOSTUNREACH, 10065}, {EADDRINUSE, 10048}, {EPIPE, 109}, {EBADF, 6},
        {ENOTTY, 1},      {ECANCELED, 995},
    };
    for (auto [err, code] : cases) {
        EXPECT_EQ(Win32FromErrno(err), code) << "errno " << err;
        // Every mapped number has a real message. An unmapped one such as 4242 gets the generic
        // text with the number appended.
        EXPECT_EQ(ErrorMessage(code).find(L"Unknown"), std::wstring::npos) << code;
    }
    EXPECT_EQ(ErrorMessage(4242), L"Unknown error 4242");
}
