/*
 * Checks that concurrent Printf calls reach a pipe one whole call at a time, and that the UTF-8
 * helpers round-trip text.
 */
#include "ui/logchannel/ConsoleOut.h"
#include "ui/logchannel/Utf8.h"

#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

TEST(ConsoleOut, EachCallReachesTheDescriptorWhole) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string strRead;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            strRead.append(buf, static_cast<size_t>(n));
    });
    {
        CConsoleOut out(fds[1]);
        std::vector<std::thread> writers;
        // Each call formats "t:", 5000 body characters and "\r\n" (5004 characters), and each line
        // is expected to arrive as 5002 bytes before a bare line feed.
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&, t] {
                const std::wstring strBody(5000, static_cast<wchar_t>(L'a' + t));
                for (int i = 0; i < 50; ++i)
                    EXPECT_EQ(out.Printf(L"%d:%ls\r\n", t, strBody.c_str()), 5004);
            });
        for (auto& w : writers)
            w.join();
        EXPECT_EQ(out.Printf(L"caf\u00e9 50%%\rdone\n"), 14);
        // Printf counts all 9 formatted characters, but only "cut" before the embedded 0 reaches
        // the pipe.
        EXPECT_EQ(out.Printf(L"cut%lchere\n", L'\0'), 9);
        EXPECT_EQ(out.Printf(L"\n"), 1);
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);

    std::istringstream lines(strRead);
    std::string strLine;
    int nLines = 0;
    // getline runs before the count check, so the 201st pass has already read the "done" line into
    // strLine, and the last check joins it back in.
    while (std::getline(lines, strLine) && nLines < 200) {
        ASSERT_EQ(strLine.size(), 5002u) << "line " << nLines;
        const char chBody = static_cast<char>('a' + (strLine[0] - '0'));
        EXPECT_EQ(strLine.find_first_not_of(chBody, 2), std::string::npos) << "line " << nLines;
        ++nLines;
    }
    EXPECT_EQ(nLines, 200);
    std::string strRest;
    std::getline(lines, strRest, '\0');
    EXPECT_EQ(strLine + "\n" + strRest, "caf\xC3\xA9 50%\rdone\ncut\n");
}

TEST(Utf8, RoundTripsTextAndUndecodableBytes) {
    EXPECT_EQ(ToUtf8(L"\u00e9\u20ac\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(FromUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), L"\u00e9\u20ac\U0001F600");
    // Bytes that are not valid UTF-8 must come back unchanged.
    const std::string strRaw = "bad\xFF\xC3name\xE2\x82.hex";
    EXPECT_EQ(ToUtf8(FromUtf8(strRaw)), strRaw);
}
