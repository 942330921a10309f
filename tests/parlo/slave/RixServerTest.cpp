#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/slave/CANopenSlaveRixAccessor.h"
#include "parlo/slave/RixServer.h"
#include "tests/parlo/sdo/SdoServerTestPeer.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/WaitFor.h"
#include "tests/support/serial/TestRixServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace RixServerTests {

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// CRC-16/XMODEM, bit by bit.
std::uint16_t xmodem(const Bytes& bytes)
{
    std::uint16_t crc = 0;
    for (std::uint8_t b : bytes) {
        crc ^= std::uint16_t(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
    }
    return crc;
}

// The CRC of a frame: words high byte first, the data words low byte first on the line.
std::uint16_t frameCrc(std::uint8_t opcode, std::uint8_t length, const Bytes& data)
{
    Bytes words{opcode, length};
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        words.push_back(data[i + 1]);
        words.push_back(data[i]);
    }
    return xmodem(words);
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

std::uint32_t le32At(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

class RixServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        for (std::size_t i = 0; i < sizeof big; ++i)
            big[i] = std::uint8_t(i + 1);
        server.addObjDicEntry(0x2100, 0, big, sizeof big, Zub::CANOPEN_OCTET_STRING, Zub::ENDIAN_CANOPEN,
                              Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE);
        accessor.setDeviceName(pty.slavePath());
        accessor.rixServer()->setFrameTimeoutMsecs(OrxTest::TestRixFrameTimeoutMs);
        ASSERT_EQ(0, accessor.startRixServer(115200));
    }
    void TearDown() override
    {
        OrxTest::stopRixServerAtOnce(*accessor.rixServer(),
                                     [this](const std::string& bytes) { return pty.send(bytes); });
    }

    std::string ask(const std::string& line, std::size_t answerBytes)
    {
        EXPECT_TRUE(pty.send(line));
        return pty.receive(answerBytes);
    }

    // One binary exchange; the reply's length byte, data and CRC, or what
    // came instead of the second handshake.
    std::string frame(std::uint8_t opcode, const Bytes& data, bool goodCrc = true)
    {
        EXPECT_TRUE(pty.send(std::string(1, char(opcode))));
        EXPECT_EQ("O", pty.receive(1));
        const auto length = std::uint8_t(data.size() / 2 - 1);
        std::uint16_t crc = frameCrc(opcode, length, data);
        if (!goodCrc)
            crc ^= 1;
        Bytes out{length};
        out.insert(out.end(), data.begin(), data.end());
        out.push_back(std::uint8_t(crc));
        out.push_back(std::uint8_t(crc >> 8));
        EXPECT_TRUE(pty.send(text(out)));
        const std::string handshake = pty.receive(1);
        if (handshake != "O")
            return "handshake " + handshake;
        EXPECT_EQ(std::string(1, '\0'), pty.receive(1));
        EXPECT_TRUE(pty.send("O"));
        const std::string len = pty.receive(1);
        if (len.size() != 1)
            return "no reply";
        const std::size_t bytes = 2u * std::uint8_t(len[0]) + 2u;
        const std::string reply = len + pty.receive(bytes + 2);
        Bytes replyData(reply.begin() + 1, reply.begin() + 1 + long(bytes));
        Bytes withCrc = replyData;
        withCrc.push_back(std::uint8_t(reply[1 + bytes]));
        withCrc.push_back(std::uint8_t(reply[2 + bytes]));
        EXPECT_EQ(0, frameCrc(0, std::uint8_t(len[0]), withCrc)) << "reply CRC";
        EXPECT_TRUE(pty.send("O"));
        return reply;
    }

    // A value the serving thread writes, read under the dictionary lock it
    // writes under: the reply over the line orders nothing for the test.
    template <class T>
    T stored(const T& value) const
    {
        Zub::CObjDicAccessGuard guard(server.objectDictionary());
        return value;
    }
    std::string storedText(std::size_t bytes) const
    {
        Zub::CObjDicAccessGuard guard(server.objectDictionary());
        return std::string(server.text, bytes);
    }
    std::string storedText() const
    {
        Zub::CObjDicAccessGuard guard(server.objectDictionary());
        return std::string(server.text, strnlen(server.text, sizeof server.text));
    }

    // A read is answered again, after whatever answers to earlier stray
    // characters are still on their way.
    bool answersAgain()
    {
        const std::string expected = "22222222\r";
        if (!pty.send("r00200100\r"))
            return false;
        std::string seen;
        while (seen.size() < expected.size() ||
               seen.compare(seen.size() - expected.size(), expected.size(), expected) != 0) {
            const std::string next = pty.receive(1);
            if (next.empty())
                return false;
            seen += next;
        }
        return true;
    }

    static Bytes keyOf(std::uint16_t index, std::uint8_t sub, std::uint8_t node = 5)
    {
        return {std::uint8_t(index), std::uint8_t(index >> 8), sub, node};
    }

    OrxTest::PseudoTerminal pty;
    std::uint8_t big[100];
    ParloTest::CRecordingSdoServer server;
    Zub::CCANopenSlaveRixAccessor accessor{&server};
};

TEST_F(RixServerTest, AsciiReadsAndWrites)
{
    EXPECT_EQ("22222222\r", ask("r00200100\r", 9));
    EXPECT_EQ("572662306\r", ask("r00200100:d\r", 10));
    EXPECT_EQ("4369\r", ask("r00200000:u\r", 5));
    EXPECT_EQ("o\r", ask("w00200100:d500\r", 2));
    EXPECT_EQ(500u, stored(server.u32));
    EXPECT_EQ("o\r", ask("w00200100:d-1\n", 2));
    EXPECT_EQ(0xFFFFFFFFu, stored(server.u32));
    // Values with the top bit set are written as sent, not saturated.
    EXPECT_EQ("o\r", ask("w00200100:h80000001\r", 2));
    EXPECT_EQ(0x80000001u, stored(server.u32));
    EXPECT_EQ("80000001\r", ask("r00200100:h\r", 9));
    EXPECT_EQ("-2147483647\r", ask("r00200100:d\r", 12));
    // A four-byte write into a two-byte entry stores what the entry takes.
    EXPECT_EQ("o\r", ask("w00200000:h1234\r", 2));
    EXPECT_EQ(0x1234u, stored(server.u16));
}

TEST_F(RixServerTest, MalformedAsciiLinesAnswerErrorsAndChangeNothing)
{
    struct Case { const char* line; const char* reply; };
    const Case cases[] = {
        {"w00200100:u500\r", "e00000243\r"},       // unknown write format
        {"w00200100:d500 \r", "e00000243\r"},      // stray space
        {"r0020010\r", "e00000248\r"},             // key too short
        {"r00200100:x\r", "e00000243\r"},          // unknown read format
        {"r0020010G\r", "e00000243\r"},            // key not hexadecimal
        {"w00200100:d4294967296\r", "e00000243\r"}, // beyond 32 bits
        {"w00200100:d-2147483649\r", "e00000243\r"},
        {"w00200100:h100000000\r", "e00000243\r"},
        {"w002001\r", "e00000248\r"},
        {"r00300000\r", "e0000040C\r"},            // no such entry
        {"w00200200:d1\r", "e0000040B\r"},         // read-only (1035)
        {"w00200100:d0000000000000000000000000000000000000001\r", "e00000248\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply, ask(c.line, std::strlen(c.reply))) << c.line;
        EXPECT_EQ(0x22222222u, stored(server.u32)) << c.line;
    }
    // The server is still serving.
    EXPECT_EQ("22222222\r", ask("r00200100\r", 9));
}

TEST_F(RixServerTest, UnknownCharacterAnswersF)
{
    EXPECT_EQ("F", ask("x", 1));
    EXPECT_EQ("22222222\r", ask("r00200100\r", 9));
}

TEST_F(RixServerTest, BinaryReadAndWholeWrite)
{
    std::string reply = frame(0x10, keyOf(0x2001, 0));
    ASSERT_EQ(1u + 8u + 2u, reply.size());
    EXPECT_EQ(3, reply[0]);
    EXPECT_EQ(0u, le32At(reply, 1));
    EXPECT_EQ(0x22222222u, le32At(reply, 5));

    // Eight bytes into a 64-bit entry are stored whole.
    Bytes write = keyOf(0x2004, 0);
    for (std::uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8})
        write.push_back(b);
    reply = frame(0x11, write);
    ASSERT_EQ(1u + 4u + 2u, reply.size());
    EXPECT_EQ(0u, le32At(reply, 1));
    EXPECT_EQ(0x0807060504030201ull, stored(server.u64));

    reply = frame(0x10, keyOf(0x3000, 0));
    ASSERT_EQ(11u, reply.size());
    EXPECT_EQ(0x06020000u, le32At(reply, 1));
}

TEST_F(RixServerTest, BadFramesAreRefusedAndChangeNothing)
{
    Bytes write = keyOf(0x2001, 0);
    for (std::uint8_t b : {9, 9, 9, 9})
        write.push_back(b);
    EXPECT_EQ("handshake F", frame(0x11, write, false));
    EXPECT_EQ(0x22222222u, stored(server.u32));

    // A write without room for data: too short for its opcode.
    EXPECT_EQ("handshake F", frame(0x11, {0x01, 0x20}));
    EXPECT_EQ("handshake F", frame(0x10, {0x01, 0x20}));

    // A length byte announcing more than a frame holds: all of it is taken
    // from the line, then refused.
    EXPECT_EQ("O", ask(std::string(1, '\x11'), 1));
    std::string oversized(1, char(200));
    oversized += std::string(2 * 200 + 4, '\x11');
    EXPECT_EQ("F", ask(oversized, 1));
    EXPECT_EQ(0x22222222u, stored(server.u32));

    // Segment frames without a successful initiate.
    std::string reply = frame(0x14, {0, 0});
    ASSERT_GE(reply.size(), 5u);
    EXPECT_EQ(0x08000000u, le32At(reply, 1));
    reply = frame(0x15, {0x01, 0x55});
    EXPECT_EQ(0x08000000u, le32At(reply, 1));
    // A segment claiming more bytes than it carries.
    EXPECT_EQ("handshake F", frame(0x15, {0x05, 0x55}));

    EXPECT_EQ("22222222\r", ask("r00200100\r", 9));
}

TEST_F(RixServerTest, SegmentedReadOfHundredBytes)
{
    std::string reply = frame(0x12, keyOf(0x2100, 0));
    EXPECT_EQ(0u, le32At(reply, 1));

    reply = frame(0x14, {0, 0});
    ASSERT_EQ(1u + 2u * (63 / 2 + 3) + 2u, reply.size());
    EXPECT_EQ(63 / 2 + 2, reply[0]);
    EXPECT_EQ(0u, le32At(reply, 1));
    EXPECT_EQ(0x80 | 63, std::uint8_t(reply[5]));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big), 63), reply.substr(6, 63));

    reply = frame(0x14, {0, 0});
    ASSERT_EQ(1u + 2u * (37 / 2 + 3) + 2u, reply.size());
    EXPECT_EQ(0x40 | 37, std::uint8_t(reply[5]));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big) + 63, 37), reply.substr(6, 37));
}

TEST_F(RixServerTest, SegmentedWriteWithToggleCheck)
{
    Bytes init = keyOf(0x2003, 0);
    for (std::uint8_t b : le32(6))
        init.push_back(b);
    EXPECT_EQ(0u, le32At(frame(0x13, init), 1));
    EXPECT_EQ(0u, le32At(frame(0x15, {0x03, 'a', 'b', 'c'}), 1));
    // The toggle repeats: refused, nothing stored.
    std::string reply = frame(0x15, {0x03, 'x', 'y', 'z'});
    EXPECT_EQ(0x05030000u, le32At(reply, 1));
    EXPECT_EQ(0x03, reply[5]);
    EXPECT_EQ(std::string(16, '\0'), storedText(16));
    EXPECT_EQ(0u, le32At(frame(0x15, {0x43, 'd', 'e', 'f'}), 1));
    EXPECT_EQ("abcdef", storedText());

    // Announced sizes are bounded by the entry.
    init = keyOf(0x2003, 0);
    for (std::uint8_t b : le32(0xFFFFFFF0u))
        init.push_back(b);
    EXPECT_EQ(0x06070012u, le32At(frame(0x13, init), 1));
    EXPECT_EQ(0x08000000u, le32At(frame(0x15, {0x01, 'q'}), 1));
}

TEST_F(RixServerTest, SerialWriteIsReadBackOverCan)
{
    EXPECT_EQ("o\r", ask("w00200100:h12345678\r", 2));
    // An expedited upload of 2001h:00 over CAN answers the value just written.
    server.receive({0x40, 0x01, 0x20, 0x00, 0, 0, 0, 0});
    const std::vector<Zub::CCANMsg> sent = server.takeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x43, sent[0][0]);
    EXPECT_EQ(0x01, sent[0][1]);
    EXPECT_EQ(0x20, sent[0][2]);
    EXPECT_EQ(0x78, sent[0][4]);
    EXPECT_EQ(0x56, sent[0][5]);
    EXPECT_EQ(0x34, sent[0][6]);
    EXPECT_EQ(0x12, sent[0][7]);
}

TEST_F(RixServerTest, SerialReadLeavesCanSegmentedDownloadIntact)
{
    // A segmented download of 6 bytes into 2003h over CAN, with serial
    // accesses between its initiate and its segment.
    server.receive({0x21, 0x03, 0x20, 0x00, 6, 0, 0, 0});
    std::vector<Zub::CCANMsg> sent = server.takeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x60, sent[0][0]);
    EXPECT_EQ("22222222\r", ask("r00200100\r", 9));
    EXPECT_EQ("o\r", ask("w00200100:d7\r", 2));
    EXPECT_EQ(0x1111u, le32At(frame(0x10, keyOf(0x2000, 0)), 5));
    server.receive({0x03, 'C', 'A', 'N', '-', 'o', 'k', 0});
    sent = server.takeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x20, sent[0][0]);
    EXPECT_EQ("CAN-ok", storedText());
    EXPECT_EQ(7u, stored(server.u32));
}

TEST_F(RixServerTest, ChannelClosedAndReopenedWhileServing)
{
    Zub::CRixServer& rix = *accessor.rixServer();
    // Lines only, whose bytes wait without time-out. The closing waits for
    // the server's wait for a request, which holds the channel for a frame
    // time-out: the stack's own from the next wait on.
    rix.setFrameTimeoutMsecs(200);
    EXPECT_EQ("22222222\r", ask("r00200100\r", 9));
    EXPECT_EQ(0, rix.closeSerialConnection());
    EXPECT_FALSE(rix.isConnected());
    EXPECT_EQ(-517, rix.changeBaudRate(9600));
    ASSERT_EQ(0, rix.openSerialConnection(pty.slavePath().c_str(), 115200));
    EXPECT_TRUE(rix.isConnected());
    // The same thread serves the reopened channel.
    EXPECT_EQ("o\r", ask("w00200100:d42\r", 2));
    EXPECT_EQ(42u, stored(server.u32));
}

// A peer that keeps sending, a byte every few milliseconds, never holds the
// server: a stop is seen between any two bytes.
TEST_F(RixServerTest, ATricklingPeerDoesNotHoldTheStop)
{
    struct Case { const char* name; std::string opening; char trickle; };
    const Case cases[] = {
        {"a line that never ends", "r", '0'},
        // The reply is announced, but the acknowledge never comes.
        {"an acknowledge that never comes", "", 'x'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zub::CRixServer& rix = *accessor.rixServer();
        rix.startServerThread();
        if (c.opening.empty()) {
            // A whole read frame, up to the server's reply opcode.
            const Bytes key = keyOf(0x2001, 0);
            ASSERT_TRUE(pty.send("\x10"));
            ASSERT_EQ("O", pty.receive(1));
            Bytes out{1};
            out.insert(out.end(), key.begin(), key.end());
            const std::uint16_t crc = frameCrc(0x10, 1, key);
            out.push_back(std::uint8_t(crc));
            out.push_back(std::uint8_t(crc >> 8));
            ASSERT_TRUE(pty.send(text(out)));
            ASSERT_EQ("O", pty.receive(1));
            ASSERT_EQ(std::string(1, '\0'), pty.receive(1));
        } else {
            ASSERT_TRUE(pty.send(c.opening));
        }
        std::atomic<bool> trickling{true};
        std::atomic<int> sent{0};
        std::thread peer([&] {
            while (trickling) {
                pty.send(std::string(1, c.trickle));
                ++sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // The server is busy with the request by then.
        EXPECT_TRUE(OrxTest::waitFor([&] { return sent.load() >= 20; }));
        std::future<void> stopped = std::async(std::launch::async, [&] { rix.stopServerThread(); });
        const bool returned = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        trickling = false;
        peer.join();
        stopped.wait();
        EXPECT_TRUE(returned);
        // Served again: what the peer left on the line, ended, is answered
        // first.
        rix.startServerThread();
        ASSERT_TRUE(pty.send("\r"));
        EXPECT_TRUE(answersAgain());
    }
}

// A line that outgrows its budget is answered at once, without waiting for
// a terminator that may never come.
TEST_F(RixServerTest, AnEndlessLineIsRefusedWithoutItsTerminator)
{
    EXPECT_EQ("e00000248\r", ask("r" + std::string(300, '0'), 10));
    // The rest of the line comes as stray characters, answered one by one.
    EXPECT_TRUE(answersAgain());
}

TEST(RixServerStandalone, OpenCloseAndNoAccessibleObject)
{
    OrxTest::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    Zub::CRixServer server;
    EXPECT_FALSE(server.isConnected());
    EXPECT_EQ(-517, server.changeBaudRate(9600));
    EXPECT_NE(0, server.openSerialConnection(pty.slavePath().c_str(), 12345));
    EXPECT_FALSE(server.isConnected());
    ASSERT_EQ(0, server.openSerialConnection(pty.slavePath().c_str(), 9600));
    EXPECT_TRUE(server.isConnected());
    EXPECT_EQ(0, server.changeBaudRate(19200));

    server.setFrameTimeoutMsecs(50);
    EXPECT_EQ(-577, server.processRixProtocol());
    ASSERT_TRUE(pty.send("r00200100\r"));
    EXPECT_EQ(0, server.processRixProtocol());
    EXPECT_EQ("11223344\r", pty.receive(9));
    EXPECT_EQ(0, server.closeSerialConnection());
    EXPECT_FALSE(server.isConnected());

    Zub::CCANopenSlaveRixAccessor accessor(nullptr);
    EXPECT_EQ(-9, accessor.startRixServer(9600));
}

} // namespace

} // namespace RixServerTests
