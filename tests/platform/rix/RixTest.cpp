/*
 * Tests the serial channel layer by opening the slave end of a pseudo-terminal through a
 * RixBusRecord and playing the other side of the line from the master end. The record carries all
 * state between calls: opening sets its handle, the reads and writes need it, and closing sets it
 * back to 0. Bytes take a moment to cross, so tests that read with a zero time-out or discard
 * input first wait until the bytes have arrived. The cases cover raw transmission, time-outs,
 * partial and large transfers, and what is dropped or kept when a line is flushed or reopened.
 */
#include <rix/Rix.h>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/PseudoTerminal.h"
#include "tests/support/WaitFor.h"

namespace {

using namespace std::chrono_literals;
using OrxTest::PseudoTerminal;

// Bytes that have reached the channel and wait to be read: what a master
// side sends takes a moment to arrive at the slave side.
size_t waitingAt(const RixBusRecord& rec)
{
    // FIONREAD reports the number of unread bytes without consuming them, so it can be polled. A
    // failed call counts as nothing waiting.
    int count = 0;
    return ::ioctl(rec.fd, FIONREAD, &count) == 0 && count > 0 ? size_t(count) : 0;
}

// Opens a cleared record on the slave end at 115200 baud for each test, while the test itself
// sends and receives through pty.
class RixChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        std::memset(&rec, 0, sizeof rec);
        ASSERT_EQ(0, RixSerOpenChannel(&rec, pty.slavePath().c_str(), 115200));
    }
    void TearDown() override
    {
        // Some tests close the channel themselves, and closing it a second time would return
        // RIX_ERR_BAD_HANDLE.
        if (rec.handle)
            RixHwSerCloseChannel(&rec);
    }
    PseudoTerminal pty;
    RixBusRecord rec;
};

TEST(RixRecord, CallerFieldsSurviveOpenAndClose)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    RixBusRecord rec;
    // The pattern makes any write to the caller's bytes visible. The handle alone is cleared,
    // because a value other than 0 would make the open fail with RIX_ERR_BUSY.
    std::memset(&rec, 0xA5, sizeof rec);
    rec.handle = 0;
    ASSERT_EQ(0, RixSerOpenChannel(&rec, pty.slavePath().c_str(), 9600));
    EXPECT_NE(0, rec.handle);
    // The new speed must not be stored in the caller's baudRate field; the channel keeps its own
    // in channelBaudRate.
    ASSERT_EQ(0, RixHwSerChangeBaudrate(&rec, 57600));
    ASSERT_EQ(0, RixHwSerCloseChannel(&rec));
    EXPECT_EQ(0, rec.handle);
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&rec);
    // Baud rate, port name and time-out: the caller's.
    const std::pair<size_t, size_t> callerFields[] = {{0, 4}, {16, 64}, {248, 4}};
    for (const auto& field : callerFields) {
        for (size_t i = field.first; i < field.first + field.second; ++i)
            EXPECT_EQ(0xA5, raw[i]) << "offset " << i;
    }
}

TEST(RixRecord, BadArgumentsAndClosedChannel)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    RixBusRecord rec{};
    // 12345 is not a supported speed. The refused open must leave the handle at 0, or the valid
    // open further down would be answered with RIX_ERR_BUSY.
    EXPECT_EQ(RIX_ERR_INVALID, RixSerOpenChannel(&rec, pty.slavePath().c_str(), 12345));
    EXPECT_EQ(0, rec.handle);
    EXPECT_EQ(RIX_ERR_INVALID, RixSerOpenChannel(nullptr, pty.slavePath().c_str(), 9600));
    EXPECT_EQ(RIX_ERR_INVALID, RixSerOpenChannel(&rec, nullptr, 9600));
    EXPECT_EQ(RIX_ERR_IO, RixSerOpenChannel(&rec, "/nonexistent/tty", 9600));
    EXPECT_EQ(0, rec.handle);

    char c = 0;
    EXPECT_EQ(RIX_ERR_BAD_HANDLE, RixHwSerCloseChannel(&rec));
    EXPECT_EQ(RIX_ERR_BAD_HANDLE, RixHwSerChangeBaudrate(&rec, 9600));
    EXPECT_EQ(RIX_ERR_BAD_HANDLE, RixHwSerGetCharTimeout(&rec, &c, 10));
    EXPECT_EQ(RIX_ERR_BAD_HANDLE, RixHwSerPutChar(&rec, 'x'));
    EXPECT_EQ(RIX_ERR_BAD_HANDLE, RixHwBufWr(&rec, "ab", 2));

    ASSERT_EQ(0, RixSerOpenChannel(&rec, pty.slavePath().c_str(), 9600));
    // An open record is not reopened silently at this level, unlike with RixBusOpen; the caller
    // has to close it first.
    EXPECT_EQ(RIX_ERR_BUSY, RixSerOpenChannel(&rec, pty.slavePath().c_str(), 9600));
    EXPECT_EQ(RIX_ERR_INVALID, RixHwSerChangeBaudrate(&rec, 7));
    // A refused speed leaves the channel at the one it had.
    EXPECT_EQ(9600u, rec.channelBaudRate);
    EXPECT_EQ(0, RixHwSerCloseChannel(&rec));
}

TEST_F(RixChannel, LineIsRawBothWays)
{
    // Bytes a cooked line would echo or translate pass unchanged.
    const std::string bytes("\r\n\x03\x11\x13\x7f\0\xff", 8);
    // The length is given explicitly because the text contains a NUL. On a cooked line, carriage
    // return could become line feed, 0x03 would raise an interrupt, 0x11 and 0x13 could be
    // swallowed as flow control and 0x7f would erase a character.
    ASSERT_TRUE(pty.send(bytes));
    char got[8] = {};
    ASSERT_EQ(0, RixHwSerRead(&rec, got, 8, 5000));
    EXPECT_EQ(bytes, std::string(got, 8));
    EXPECT_TRUE(pty.silentFor(50ms)) << "no echo";

    ASSERT_EQ(0, RixHwBufWr(&rec, bytes.data(), unsigned(bytes.size())));
    ASSERT_EQ(0, RixHwSerPutChar(&rec, '\r'));
    EXPECT_EQ(bytes + "\r", pty.receive(9));

    // A pseudo-terminal passes bytes whatever the framing, so 8 data bits, no parity, one stop bit
    // and no flow control can only be checked in the settings.
    termios tio{};
    ASSERT_EQ(0, tcgetattr(rec.fd, &tio));
    EXPECT_EQ(CS8, tio.c_cflag & CSIZE);
    EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_FALSE(tio.c_iflag & (IXON | ICRNL));
    EXPECT_FALSE(tio.c_lflag & (ECHO | ICANON));
}

TEST_F(RixChannel, TimeOutsAndSingleCharacters)
{
    char c = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RIX_ERR_TIMEOUT, RixHwSerGetCharTimeout(&rec, &c, 30));
    // Only the lower bound is checked, since a busy machine may wake the reader late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    ASSERT_TRUE(pty.send("Q"));
    ASSERT_EQ(0, RixHwSerGetCharTimeout(&rec, &c, 5000));
    EXPECT_EQ('Q', c);
    ASSERT_TRUE(pty.send("Z"));
    ASSERT_EQ(0, RixHwSerGetChar(&rec, &c));
    EXPECT_EQ('Z', c);

    // A partial block is a time-out, and the bytes that came are consumed.
    ASSERT_TRUE(pty.send("abc"));
    char buf[5];
    // Three of five bytes arrive. The caller gets no count of them, so after a time-out the block
    // cannot be resumed and has to be requested again.
    EXPECT_EQ(RIX_ERR_TIMEOUT, RixHwSerRead(&rec, buf, 5, 100));
}

TEST_F(RixChannel, ReadCollectsBytesArrivingInPieces)
{
    std::thread writer([this] {
        pty.send("12");
        std::this_thread::sleep_for(20ms);
        pty.send("345");
    });
    char buf[5] = {};
    // The read has to keep collecting after the first two bytes. A failure must not leave the test
    // before the join, because destroying a joinable thread ends the program.
    EXPECT_EQ(0, RixHwSerRead(&rec, buf, 5, 5000));
    writer.join();
    EXPECT_EQ("12345", std::string(buf, 5));
}

TEST_F(RixChannel, LargeWriteArrivesWhole)
{
    // This is more than a pseudo-terminal normally buffers, so the write can finish only while the
    // reader thread drains the other end. The pattern i * 7 runs through all 256 byte values
    // before it repeats, so lost or swapped pieces show up.
    std::string big(20000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    std::string got;
    std::thread reader([&] { got = pty.receive(big.size(), 10000ms); });
    EXPECT_EQ(0, RixHwBufWr(&rec, big.data(), unsigned(big.size())));
    reader.join();
    EXPECT_EQ(big, got);
}

// With a time-out of 0 a read never waits for more. It succeeds if the whole count is already
// there; otherwise it takes what there is and reports a time-out, as with "de" when four bytes are
// asked for.
TEST_F(RixChannel, AZeroTimeOutTakesWhatHasArrived)
{
    struct SCase
    {
        const char* name;
        std::string sent;
        unsigned int count;
        int result;
    };
    const SCase cases[] = {
        {"one waiting character", "Q", 1, 0},
        {"a whole block waiting", "abc", 3, 0},
        {"part of a block waiting", "de", 4, RIX_ERR_TIMEOUT},
        {"nothing waiting", "", 1, RIX_ERR_TIMEOUT},
    };
    for (const SCase& c : cases) {
        ASSERT_TRUE(pty.send(c.sent)) << c.name;
        // Without this wait the read could come before the bytes and time out for the wrong
        // reason.
        ASSERT_TRUE(OrxTest::waitFor([&] { return waitingAt(rec) == c.sent.size(); })) << c.name;
        char buf[8] = {};
        EXPECT_EQ(c.result, RixHwSerRead(&rec, buf, c.count, 0)) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(c.sent, std::string(buf, c.count)) << c.name;
        }
        EXPECT_EQ(0u, waitingAt(rec)) << c.name << ": what had arrived is consumed";
    }

    ASSERT_TRUE(pty.send("R"));
    ASSERT_TRUE(OrxTest::waitFor([&] { return waitingAt(rec) == 1; }));
    char c = 0;
    EXPECT_EQ(0, RixHwSerGetCharTimeout(&rec, &c, 0));
    EXPECT_EQ('R', c);
    EXPECT_EQ(RIX_ERR_TIMEOUT, RixHwSerGetCharTimeout(&rec, &c, 0));
}

TEST_F(RixChannel, DiscardDropsOnlyWhatHasArrived)
{
    ASSERT_TRUE(pty.send("stale"));
    ASSERT_TRUE(OrxTest::waitFor([&] { return waitingAt(rec) == 5; }));
    EXPECT_EQ(0, RixHwSerDiscardInput(&rec));
    EXPECT_EQ(0u, waitingAt(rec));
    char c = 0;
    EXPECT_EQ(RIX_ERR_TIMEOUT, RixHwSerGetCharTimeout(&rec, &c, 0));

    // A byte sent after the discard must get through, so discarding is a single act and not a
    // lasting state.
    ASSERT_TRUE(pty.send("F"));
    ASSERT_EQ(0, RixHwSerGetCharTimeout(&rec, &c, 5000));
    EXPECT_EQ('F', c);

    ASSERT_EQ(0, RixHwSerCloseChannel(&rec));
    EXPECT_EQ(RIX_ERR_BAD_HANDLE, RixHwSerDiscardInput(&rec));
    // A null record gives RIX_ERR_BAD_HANDLE here, whereas RixSerOpenChannel answers one with
    // RIX_ERR_INVALID.
    EXPECT_EQ(RIX_ERR_BAD_HANDLE, RixHwSerDiscardInput(nullptr));
}

TEST_F(RixChannel, OpeningAgainDropsWhatArrivedButNeverWhatWasSent)
{
    // Another opener keeps the line, as the peer of a joined line does.
    const int held = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(pty.send("stale"));
    ASSERT_TRUE(OrxTest::waitFor([&] { return waitingAt(rec) == 5; }));

    // Each time sent right before the line is opened again, when the other
    // side has not taken it yet.
    std::string sent;
    // Opening may flush the input only. If it flushed the output too, bytes written just before
    // the close could vanish, and repeating this 50 times makes such a loss likely to show. The
    // first round also has to drop the "stale" bytes.
    for (int i = 0; i < 50; ++i) {
        const std::string bytes = "s" + std::to_string(i) + ";";
        ASSERT_EQ(0, RixHwBufWr(&rec, bytes.data(), unsigned(bytes.size())));
        sent += bytes;
        ASSERT_EQ(0, RixHwSerCloseChannel(&rec));
        ASSERT_EQ(0, RixSerOpenChannel(&rec, pty.slavePath().c_str(), 115200));
        EXPECT_EQ(0u, waitingAt(rec)) << i;
    }
    // All rounds must arrive complete and in order, from "s0;" to "s49;", which is 10 * 3 + 40 * 4
    // = 190 bytes.
    EXPECT_EQ(sent, pty.receive(sent.size()));
    ::close(held);
}

} // namespace
