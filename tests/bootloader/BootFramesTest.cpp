/*
 * Checks the boot loader's frames byte for byte over a pipe link with scripted replies. It also
 * covers the mapping of board status codes to Win32 errors and the rejection of malformed replies.
 * When a reply's header is rejected, its data bytes must stay unread on the line.
 */
#include "PipeLink.h"

#include "bootloader/BootFrames.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

namespace {

std::vector<BYTE> Bytes(std::initializer_list<BYTE> list) {
    return list;
}

std::vector<BYTE> Row(BYTE fill) {
    return std::vector<BYTE>(BL_ROW_SIZE, fill);
}

TEST(BootFrames, WriteFrameIsByteExactAndStatusZeroSucceeds) {
    CPipeLink pipe;
    pipe.Status(0);
    // Setting an error first shows that a successful call clears it.
    SetLastError(ERROR_GEN_FAILURE);
    const auto row = Row(0x11);
    EXPECT_TRUE(BootWrite(pipe.Link(), 0x1D010000, row.data()));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // The address goes out least-significant byte first: 0x1D010000 becomes 00 00 01 1D after the
    // 0x55 lead byte and the command byte.
    auto expected = Bytes({0x55, 0x01, 0x00, 0x00, 0x01, 0x1D});
    expected.resize(6 + BL_ROW_SIZE, 0x11);
    EXPECT_EQ(pipe.Sent(), expected);
}

TEST(BootFrames, EraseReadRunAndGetIdFramesAreByteExact) {
    CPipeLink pipe;
    pipe.Status(0);
    EXPECT_TRUE(BootErase(pipe.Link(), 0x1D011000));
    EXPECT_EQ(pipe.Sent(), Bytes({0x55, 0x00, 0x00, 0x10, 0x01, 0x1D}));

    // The reply echoes 0x1D010200 as 00 02 01 1D. Marking the first and the last data byte catches
    // a copy that is off by one.
    std::vector<BYTE> reply = {0x55, 0x01, 0x00, 0x02, 0x01, 0x1D};
    reply.resize(6 + BL_ROW_SIZE, 0x5A);
    reply[6] = 1;
    reply[6 + 511] = 2;
    const std::vector<BYTE> data(reply.begin() + 6, reply.end());
    pipe.Reply(reply);
    BYTE row[BL_ROW_SIZE] = {};
    EXPECT_TRUE(BootRead(pipe.Link(), 0x1D010200, row));
    EXPECT_EQ(std::vector<BYTE>(row, row + BL_ROW_SIZE), data);
    EXPECT_EQ(pipe.Sent(), Bytes({0x55, 0x02, 0x00, 0x02, 0x01, 0x1D}));

    EXPECT_TRUE(BootRun(pipe.Link()));
    // The run frame carries an all-zero address field.
    EXPECT_EQ(pipe.Sent(), Bytes({0x55, 0x04, 0, 0, 0, 0}));

    // The last four bytes are a length of 2, least-significant byte first, followed by two ID
    // bytes.
    pipe.Reply({0x55, 0x06, 0xF0, 0x2F, 0xC0, 0x1F, 0x02, 0x00, 0x03, 0x12});
    BYTE id[4] = {};
    WORD wLength = 4;
    EXPECT_TRUE(BootGetUserId(pipe.Link(), id, wLength));
    EXPECT_EQ(wLength, 2);
    EXPECT_EQ(id[0], 0x03);
    EXPECT_EQ(id[1], 0x12);
    // The request carries the caller's buffer size, 4, as its length field.
    EXPECT_EQ(pipe.Sent(), Bytes({0x55, 0x05, 0xF0, 0x2F, 0xC0, 0x1F, 0x04, 0x00}));
}

struct StatusCase {
    std::int32_t nStatus;
    DWORD dwError;
};

class BootStatus : public ::testing::TestWithParam<StatusCase> {};

// lastStatus keeps the raw board status next to the mapped error.
TEST_P(BootStatus, MapsToWin32Code) {
    CPipeLink pipe;
    pipe.Status(GetParam().nStatus);
    EXPECT_FALSE(BootErase(pipe.Link(), 0x1D010000));
    EXPECT_EQ(GetLastError(), GetParam().dwError);
    EXPECT_EQ(pipe.Link().lastStatus, GetParam().nStatus);
}

// -1..-4 as the board defines them; anything else must not read as success.
INSTANTIATE_TEST_SUITE_P(
    Table, BootStatus,
    ::testing::Values(StatusCase{-1, ERROR_MAPPED_ALIGNMENT}, StatusCase{-2, ERROR_INVALID_ADDRESS},
                      StatusCase{-3, ERROR_BAD_COMMAND}, StatusCase{-4, ERROR_BUSY},
                      StatusCase{-5, ERROR_INVALID_DATA}, StatusCase{1, ERROR_INVALID_DATA}));

TEST(BootFrames, ReplyShapeErrors) {
    CPipeLink pipe;
    // Bad first byte, whatever follows.
    pipe.Reply({0xAA, 0x03, 0, 0, 0, 0});
    EXPECT_FALSE(BootErase(pipe.Link(), 0x1D010000));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);

    // A data reply where only a status is valid.
    pipe.Reply({0x55, 0x01, 0x00, 0x00, 0x01, 0x1D});
    const auto row = Row(0);
    EXPECT_FALSE(BootWrite(pipe.Link(), 0x1D010000, row.data()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A status 0 where data were asked for carries no data.
    pipe.Status(0);
    BYTE buffer[BL_ROW_SIZE];
    EXPECT_FALSE(BootRead(pipe.Link(), 0x1D010000, buffer));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST(BootFrames, ReadWithWrongEchoFailsWithoutTakingTheData) {
    CPipeLink pipe;
    std::vector<BYTE> reply = {0x55, 0x01, 0x00, 0x04, 0x01, 0x1D};
    reply.resize(6 + BL_ROW_SIZE, 0x77);
    pipe.Reply(reply);
    BYTE buffer[BL_ROW_SIZE];
    // The echoed address 0x1D010400 differs from the requested 0x1D010200, so the header is
    // refused before any data are read.
    EXPECT_FALSE(BootRead(pipe.Link(), 0x1D010200, buffer));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    // The 512 data bytes are still waiting on the line.
    EXPECT_TRUE(pipe.Port().ReadBlock(buffer, BL_ROW_SIZE, 1000));
    EXPECT_EQ(buffer[0], 0x77);
}

TEST(BootFrames, OverlongUserIdFailsWithoutTakingTheData) {
    CPipeLink pipe;
    pipe.Reply({0x55, 0x06, 0xF0, 0x2F, 0xC0, 0x1F, 0x06, 0x00, 1, 2, 3, 4, 5, 6});
    BYTE id[4] = {};
    WORD wLength = 4;
    // A length of 6 exceeds the 4-byte buffer, so the six ID bytes stay unread.
    EXPECT_FALSE(BootGetUserId(pipe.Link(), id, wLength));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    BYTE rest[6];
    EXPECT_TRUE(pipe.Port().ReadBlock(rest, sizeof rest, 1000));
    EXPECT_EQ(rest[0], 1);

    // A status reply to get user ID is read as an 8-byte header.
    pipe.Reply({0x55, 0x03, 0xFD, 0xFF, 0xFF, 0xFF, 0x00, 0x00});
    // FD FF FF FF read least-significant byte first is -3, which maps to ERROR_BAD_COMMAND.
    EXPECT_FALSE(BootGetUserId(pipe.Link(), id, wLength));
    EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
}

TEST(BootFrames, PortFailureEndsTheOperationWithThePortsCode) {
    CPipeLink pipe;
    pipe.Hangup();
    // A hung-up pipe fails the operation with a nonzero error from the port.
    EXPECT_FALSE(BootErase(pipe.Link(), 0x1D010000));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

} // namespace
