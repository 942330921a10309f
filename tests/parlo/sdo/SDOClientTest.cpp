/*
 * Runs the SDO client against a scripted server, node 5, on a test bus and checks both the
 * returned codes and the frames on the wire. A test fills the peer's objects, scripts how it
 * answers the coming requests, calls the client and then compares the requests the peer recorded.
 * Requests travel under 605h and answers under 585h. The client gets its answers as a listener of
 * the master, so it must be registered before the first transfer. The peer records on its own
 * time, so tests wait for an abort frame before they look at it. The order goes from expedited and
 * segmented transfers over time-outs, threads and asynchronous reads to block downloads.
 */
#include "parlo/sdo/SDOClient.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/PeerNetwork.h"
#include "zub/Crc.h"
#include "zub/PollingTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using ParloTest::CSdoStep;
using ParloTest::frameText;
using ParloTest::frameTexts;
using Zub::CRemoteObjDicEntry;
using Zub::CSDOClient;

// Keeps each report as a pair of total and done bytes, so a test can check both the number of
// reports and their values.
class CProgress : public Zub::ISdoTransferStatusListener
{
public:
    void notifyTransferStatus(unsigned int total, unsigned int done) override { calls.push_back({total, done}); }
    std::vector<std::pair<unsigned int, unsigned int>> calls;
};

// Makes the server acknowledge a sub-block just up to the given sequence number. 0 means that it
// took nothing; a number above the last one sent is a protocol error.
CSdoStep partialAck(unsigned char sequence)
{
    CSdoStep step{CSdoStep::PARTIAL_ACK};
    step.ackSequence = sequence;
    return step;
}

// Test data that shows misplaced segments: the bytes run 3, 10, 17 and so on and repeat after 256,
// so two neighbouring segments of seven bytes are never alike.
std::vector<unsigned char> pattern(std::size_t n)
{
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 7 + 3);
    return v;
}

class SDOClientTest : public ::testing::Test
{
protected:
    // Generous for one answer on a loaded machine; tests of the time-out
    // itself have the peer answer later than this.
    static constexpr unsigned int ANSWER_TIMEOUT_MS = 1000;

    SDOClientTest() : net({5}), client(5, ANSWER_TIMEOUT_MS) {}

    // The bus has to be connected before the client is added as a listener; without that
    // registration calls end with -819, as BadArgumentsAndMissingBus shows.
    void SetUp() override
    {
        ASSERT_TRUE(net.connect());
        net.master().addListener(client);
    }
    // Takes the client off the master while both still exist, so the master is not left with a
    // reference to a destroyed listener.
    void TearDown() override { net.master().removeListener(client); }

    ParloTest::CTestSdoServer& peer() { return net.peer(0); }
    std::vector<std::string> requests() { return frameTexts(peer().requests()); }
    // The client's abort is its last frame; wait until the peer has it.
    bool waitForAbort()
    {
        // Polls because the peer receives independently of the client's return. The check for an
        // empty list protects back(), and 80h in the first byte marks an abort.
        return OrxTest::waitFor([&] {
            const auto sent = peer().requests();
            return !sent.empty() && sent.back()[0] == 0x80;
        });
    }

    // Declared before the client, so the network is destroyed after it.
    ParloTest::CPeerNetwork net;
    CSDOClient client;
};

TEST_F(SDOClientTest, ExpeditedUploadOfFourBytesAndOfOneByte)
{
    peer().setU32(0x1018, 1, 0x0000009A);
    peer().setObject(0x2000, 0, {0x42});
    unsigned int value = 0;
    ASSERT_EQ(0, client.readObjDicEntry(&value, 4, 0x1018, 1, true));
    EXPECT_EQ(0x9Au, value);
    CRemoteObjDicEntry one(4, 0x2000, 0);
    ASSERT_EQ(0, client.readObjDicEntry(one, true));
    // The size comes from the server's answer: one byte, not the four that an expedited frame has
    // room for.
    EXPECT_EQ(1u, one.getDataSize());
    EXPECT_EQ(0x42, static_cast<unsigned char>(one.dataBuffer()[0]));
    EXPECT_EQ((std::vector<std::string>{"605#40 18 10 01 00 00 00 00", "605#40 00 20 00 00 00 00 00"}), requests());
}

// The master's card hands back every frame it sends. A burst far beyond its
// receive queue (1024 frames) holds the writer back until the master has
// read its own frames, so the answer that follows is not crowded out, and
// the peer gets every frame of the burst.
TEST_F(SDOClientTest, AnAnswerAfterALongBurstOfTheMastersOwnFramesArrives)
{
    constexpr unsigned int BURST = 5000;
    peer().setU32(0x1018, 1, 0x0000009A);
    // Up to two queues of frames go before the answer; a loaded machine
    // may take longer than the fixture's time-out for that.
    client.setSdoTransferTimeout(10000);
    for (unsigned int i = 0; i < BURST; ++i) {
        Zub::CCANMsg frame(0x300, 2);
        // Each frame carries its number, low byte first, so that losses and swaps show at the
        // receiver: frame 300 holds 2Ch 01h. Two bytes are enough for 5000.
        frame[0] = static_cast<unsigned char>(i);
        frame[1] = static_cast<unsigned char>(i >> 8);
        ASSERT_EQ(0, net.master().writeMsg(frame)) << i;
    }
    unsigned int value = 0;
    ASSERT_EQ(0, client.readObjDicEntry(&value, 4, 0x1018, 1, true));
    EXPECT_EQ(0x9Au, value);
    // Beside the burst the peer sees the read request and its own answer, hence the two extra
    // frames.
    ASSERT_TRUE(OrxTest::waitFor([&] { return peer().frames().size() >= BURST + 2; }));
    unsigned int next = 0;
    for (const Zub::CCANMsg& frame : peer().frames()) {
        if (frame.getID() != 0x300)
            continue;
        EXPECT_EQ(next, static_cast<unsigned int>(frame[0] | frame[1] << 8));
        ++next;
    }
    EXPECT_EQ(BURST, next);
}

TEST_F(SDOClientTest, SegmentedUploadTogglesAndReportsEachSegment)
{
    // 19 bytes make segments of 7, 7 and 5, so three segment requests follow the initiate request.
    // Their toggle bit starts at 0 and changes each time: 60h, 70h, 60h.
    const auto value = pattern(19);
    peer().setObject(0x1008, 0, value);
    CRemoteObjDicEntry entry(4, 0x1008, 0);
    CProgress progress;
    ASSERT_EQ(0, client.readObjDicEntry(entry, true, &progress));
    ASSERT_EQ(19u, entry.getDataSize());
    EXPECT_EQ(0, std::memcmp(entry.dataBuffer(), value.data(), 19));
    EXPECT_EQ(3u, progress.calls.size());
    const auto sent = requests();
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ("605#60 00 00 00 00 00 00 00", sent[1]);
    EXPECT_EQ("605#70 00 00 00 00 00 00 00", sent[2]);
    EXPECT_EQ("605#60 00 00 00 00 00 00 00", sent[3]);
}

TEST_F(SDOClientTest, ExpeditedAndSegmentedDownloads)
{
    const unsigned char two[2] = {0x34, 0x12};
    ASSERT_EQ(0, client.writeObjDicEntry(two, 2, 0x6040, 0, true));
    const auto ten = pattern(10);
    CProgress progress;
    ASSERT_EQ(0, client.writeObjDicEntry(ten.data(), 10, 0x2001, 2, true, &progress));
    EXPECT_EQ(ten, peer().object(0x2001, 2));
    EXPECT_EQ((std::vector<unsigned char>{0x34, 0x12}), peer().object(0x6040, 0));
    const auto sent = requests();
    ASSERT_EQ(4u, sent.size());
    // Two bytes go inside the initiate request; the 2Bh includes the count of two unused bytes.
    // Ten bytes do not fit there, so 21h announces the size 0Ah and segments follow.
    EXPECT_EQ("605#2B 40 60 00 34 12 00 00", sent[0]);
    EXPECT_EQ("605#21 01 20 02 0A 00 00 00", sent[1]);
    EXPECT_EQ(frameText(peer().requests()[2]).substr(0, 6), "605#00");
    // 19h is put together from the toggle bit 10h, four unused bytes shifted to 08h and the
    // last-segment bit 01h, as 3 of the 10 bytes are left after the first segment.
    EXPECT_EQ("605#19", sent[3].substr(0, 6));
    EXPECT_EQ(" 00 00 00", sent[3].substr(sent[3].size() - 9));
    EXPECT_EQ((std::vector<std::pair<unsigned int, unsigned int>>{{10, 7}, {10, 10}}), progress.calls);
}

TEST_F(SDOClientTest, StoreAndRestoreWriteTheSignaturesAndKeepTheTimeout)
{
    // A value unlike the fixture's, so that a time-out changed for the slow store and restore
    // commands and not put back would show at the end.
    client.setSdoTransferTimeout(150);
    ASSERT_EQ(0, client.storeParamPersistent(1));
    ASSERT_EQ(0, client.restoreDefaultParam(1));
    EXPECT_EQ((std::vector<std::string>{"605#23 10 10 01 73 61 76 65", "605#23 11 10 01 6C 6F 61 64"}), requests());
    EXPECT_EQ(150u, client.getSdoTransferTimeout());
}

TEST_F(SDOClientTest, SilenceGivesOneTimeoutAbortAndNoRepeat)
{
    ParloTest::CDiagCapture log;
    peer().setU32(0x1018, 1, 1);
    // The request goes unanswered once. A client that repeated it would be served the second time
    // and return 0 instead of -1027.
    peer().script({CSdoStep{CSdoStep::SILENT}});
    unsigned int value = 0;
    EXPECT_EQ(-1027, client.readObjDicEntry(&value, 4, 0x1018, 1, true));
    ASSERT_TRUE(waitForAbort());
    // The abort code is sent low byte first: 00 00 04 05 is 05040000h.
    EXPECT_EQ((std::vector<std::string>{"605#40 18 10 01 00 00 00 00", "605#80 18 10 01 00 00 04 05"}), requests());
    // The SDO traces stay silent under the stack's fixed mask.
    EXPECT_EQ(0, log.countContaining("SDO Transfer timed out"));
}

TEST_F(SDOClientTest, ProtocolErrorsAreAbortedOnce)
{
    peer().setObject(0x1008, 0, pattern(19));
    struct Case { CSdoStep first; CSdoStep second; int result; const char* abort; };
    // The first step answers the initiate request, the second the first segment request. A wrong
    // command is thus tried in both phases and a wrong toggle bit where it first can occur.
    const Case cases[] = {
        {CSdoStep{CSdoStep::SERVE}, CSdoStep{CSdoStep::WRONG_TOGGLE}, -1026, "605#80 08 10 00 00 00 03 05"},
        {CSdoStep{CSdoStep::WRONG_COMMAND}, CSdoStep{}, -1028, "605#80 08 10 00 01 00 04 05"},
        {CSdoStep{CSdoStep::SERVE}, CSdoStep{CSdoStep::WRONG_COMMAND}, -1028, "605#80 08 10 00 01 00 04 05"},
    };
    for (const Case& c : cases) {
        peer().clearFrames();
        peer().script({c.first, c.second});
        CRemoteObjDicEntry entry(4, 0x1008, 0);
        EXPECT_EQ(c.result, client.readObjDicEntry(entry, true));
        ASSERT_TRUE(waitForAbort());
        const auto sent = requests();
        EXPECT_EQ(c.abort, sent.back());
        // Counts aborts over the whole exchange, since looking at the last frame alone would miss
        // a repeated one.
        EXPECT_EQ(1, std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.rfind("605#80", 0) == 0; }));
    }
}

TEST_F(SDOClientTest, ServerAbortsMapToTheirCodesAndAreNotAnswered)
{
    struct Case { unsigned int abort; int result; };
    // The results are the negated values of convAbortToErrCode. The last code is in no table and
    // ends as the catch-all -1279.
    const Case cases[] = {{0x06020000, -1036}, {0x06090011, -1045}, {0x08000000, -1051},
                          {0x05040005, -1032}, {0x12345678, -1279}};
    peer().setU32(0x2000, 0, 7);
    for (const Case& c : cases) {
        peer().clearFrames();
        peer().script({CSdoStep{CSdoStep::ABORT, 0, c.abort}});
        unsigned int value = 0;
        EXPECT_EQ(c.result, client.readObjDicEntry(&value, 4, 0x2000, 0, true)) << std::hex << c.abort;
        // The request alone: an abort from the server has already ended the transfer, so the
        // client sends none of its own.
        EXPECT_EQ(1u, peer().requests().size());
    }
    unsigned int value = 0;
    // Nothing is scripted here; the peer has no object 3000h and refuses by itself, with the same
    // result as 06020000h above.
    EXPECT_EQ(-1036, client.readObjDicEntry(&value, 4, 0x3000, 0, true));
}

TEST_F(SDOClientTest, ConvAbortToErrCodeTable)
{
    // The function returns positive numbers, which the client hands out negated. 0 stays 0, and
    // 05040006h falls to the same catch-all as any unlisted code.
    EXPECT_EQ(0, Zub::convAbortToErrCode(0));
    EXPECT_EQ(1026, Zub::convAbortToErrCode(0x05030000));
    EXPECT_EQ(1043, Zub::convAbortToErrCode(0x06070012));
    EXPECT_EQ(1056, Zub::convAbortToErrCode(0x08000024));
    EXPECT_EQ(1279, Zub::convAbortToErrCode(0x05040006));
}

TEST_F(SDOClientTest, LastSegmentAnsweredLaterThanTheTimeoutSucceeds)
{
    const auto ten = pattern(10);
    // Ten bytes take an initiate request and two segments, so the third step is the answer to the
    // last segment. It comes after 1500 ms, beyond the 1000 ms that hold for other answers.
    peer().script({CSdoStep{}, CSdoStep{}, CSdoStep{CSdoStep::LATE, 1500}});
    EXPECT_EQ(0, client.writeObjDicEntry(ten.data(), 10, 0x2001, 0, true));
    EXPECT_EQ(ten, peer().object(0x2001, 0));
    // The longer wait for the last segment must not remain as the client's setting.
    EXPECT_EQ(ANSWER_TIMEOUT_MS, client.getSdoTransferTimeout());
}

// Asks for the abort from inside the progress report, that is while the client is in the middle of
// the transfer. The request therefore must not wait for that transfer to end.
class CAbortAfterFirst : public Zub::ISdoTransferStatusListener
{
public:
    explicit CAbortAfterFirst(CSDOClient& c) : client(c) {}
    void notifyTransferStatus(unsigned int, unsigned int) override { client.requestSDOTransferAbort(); }
    CSDOClient& client;
};

TEST_F(SDOClientTest, AbortRequestEndsASegmentedWriteAfterTheCurrentSegment)
{
    const auto data = pattern(30);
    CAbortAfterFirst aborter(client);
    // 30 bytes would need five segments; two go out before the abort with 08000000h.
    EXPECT_EQ(-1025, client.writeObjDicEntry(data.data(), 30, 0x2001, 0, true, &aborter));
    ASSERT_TRUE(waitForAbort());
    const auto sent = requests();
    EXPECT_EQ("605#80 01 20 00 00 00 00 08", sent.back());
    EXPECT_EQ(4u, sent.size()); // initiate, two segments, abort
    // The next write starts with the flag clear.
    EXPECT_EQ(0, client.writeObjDicEntry(data.data(), 30, 0x2001, 0, true));
    EXPECT_EQ(data, peer().object(0x2001, 0));
}

TEST_F(SDOClientTest, BadArgumentsAndMissingBus)
{
    peer().clearFrames();
    const unsigned char byte = 1;
    // Bad arguments are refused before any frame is sent, as the empty request list at the end
    // confirms. A null pointer is refused together with a length here; a block download of length
    // 0 accepts it.
    EXPECT_EQ(-22, client.writeObjDicEntry(&byte, 0, 0x2000, 0, true));
    EXPECT_EQ(-22, client.writeObjDicEntry(nullptr, 4, 0x2000, 0, true));
    EXPECT_EQ(-22, client.readObjDicEntry(nullptr, 4, 0x2000, 0, true));
    EXPECT_EQ(-22, client.blockWriteObjDicEntry(nullptr, 4, 0x2000, 0, true, nullptr));

    // This client was never added to a bus, so good arguments still end with -819, and at once
    // instead of after its time-out.
    CSDOClient unfiled(5, 200);
    unsigned int value = 0;
    EXPECT_EQ(-819, unfiled.readObjDicEntry(&value, 4, 0x2000, 0, true));
    EXPECT_EQ(-819, unfiled.writeObjDicEntry(&value, 4, 0x2000, 0, true));
    EXPECT_EQ(-819, unfiled.blockWriteObjDicEntry(&value, 4, 0x2000, 0, true, nullptr));
    EXPECT_TRUE(peer().requests().empty());
}

TEST_F(SDOClientTest, PointerReadIntoASmallBufferFillsWhatFits)
{
    peer().setObject(0x1008, 0, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    char small[4] = {0, 0, 0, 0};
    // The call reports the length error and yet fills the buffer: four of the ten bytes are copied
    // and nothing is written behind them.
    EXPECT_EQ(-1043, client.readObjDicEntry(small, 4, 0x1008, 0, false));
    EXPECT_EQ(0, std::memcmp(small, "abcd", 4));
    peer().setU32(0x2000, 0, 0x11223344);
    unsigned short two = 0;
    EXPECT_EQ(-1043, client.readObjDicEntry(&two, 2, 0x2000, 0, false));
    // The same for an expedited answer: the value arrives low byte first, so the two bytes that
    // fit are 44h 33h, read as 3344h.
    EXPECT_EQ(0x3344, two);
}

TEST_F(SDOClientTest, UploadsLargerThanAnEntryOrTheIndicatedSizeAreAborted)
{
    // 70000 bytes are more than an entry can hold. The client has to stop the upload itself and
    // tell the server so, with 05040005h.
    peer().setObject(0x1F50, 1, std::vector<unsigned char>(70000, 1));
    CRemoteObjDicEntry big(4, 0x1F50, 1);
    EXPECT_EQ(-1032, client.readObjDicEntry(big, false));
    ASSERT_TRUE(waitForAbort());
    EXPECT_EQ("605#80 50 1F 01 05 00 04 05", requests().back());

    peer().clearFrames();
    peer().setObject(0x1008, 0, pattern(12));
    // The server announces fewer bytes than the 12 it then sends. The client goes by the announced
    // size and aborts on the surplus, so the entry never holds all twelve.
    peer().script({CSdoStep{CSdoStep::SMALLER_SIZE}});
    CRemoteObjDicEntry entry(4, 0x1008, 0);
    EXPECT_EQ(-1032, client.readObjDicEntry(entry, false));
    ASSERT_TRUE(waitForAbort());
    EXPECT_EQ("605#80 08 10 00 05 00 04 05", requests().back());
    EXPECT_LE(entry.getDataSize(), 11u);
}

TEST_F(SDOClientTest, LateReplyNeverBecomesTheNextRequestsValue)
{
    peer().setU32(0x2000, 1, 0x1111);
    peer().setU32(0x2000, 2, 0x2222);
    // The answer comes 300 ms after the first read has given up, when the second read is already
    // waiting. Both answers use the same identifier, so the client has to tell them apart by the
    // object they name.
    peer().script({CSdoStep{CSdoStep::LATE, 1300}});
    unsigned int first = 0;
    EXPECT_EQ(-1027, client.readObjDicEntry(&first, 4, 0x2000, 1, true));
    // The late answer arrives while the next request waits for its own.
    unsigned int second = 0;
    // Leaves room for the second answer, itself 1500 ms late, so that the outdated one is sure to
    // come first.
    client.setSdoTransferTimeout(3000);
    peer().script({CSdoStep{CSdoStep::LATE, 1500}});
    EXPECT_EQ(0, client.readObjDicEntry(&second, 4, 0x2000, 2, true));
    EXPECT_EQ(0x2222u, second);
    // Here an outdated answer comes directly ahead of the right one, without any time-out before
    // it.
    peer().script({CSdoStep{CSdoStep::STALE_FIRST}});
    unsigned int third = 0;
    EXPECT_EQ(0, client.readObjDicEntry(&third, 4, 0x2000, 1, true));
    EXPECT_EQ(0x1111u, third);
}

TEST_F(SDOClientTest, ThreadsReadingDifferentObjectsGetTheirOwnValues)
{
    for (unsigned char sub = 1; sub <= 4; ++sub)
        peer().setU32(0x2100, sub, 0x1000u * sub);
    peer().setObject(0x2101, 0, pattern(40));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (unsigned char sub = 1; sub <= 4; ++sub) {
        // The sub-index is captured by value because the loop goes on changing it while the thread
        // runs. Failures are counted in an atomic and checked after the joins.
        threads.emplace_back([&, sub] {
            for (int i = 0; i < 15; ++i) {
                unsigned int value = 0;
                if (client.readObjDicEntry(&value, 4, 0x2100, sub, true) != 0 || value != 0x1000u * sub)
                    ++wrong;
                // A segmented read between the expedited ones: a foreign request between its
                // segments would upset the toggle sequence or the size.
                CRemoteObjDicEntry seg(4, 0x2101, 0);
                if (client.readObjDicEntry(seg, true) != 0 || seg.getDataSize() != 40)
                    ++wrong;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
}

TEST_F(SDOClientTest, AsyncReadKeepsTheClientBusyUntilItsAnswerIsTaken)
{
    peer().setU32(0x1000, 0, 0x00020192);
    peer().setU32(0x2000, 0, 5);
    CRemoteObjDicEntry entry(4, 0x1000, 0);
    // Sends the request and returns; from here on the client is occupied until the answer is
    // fetched or the transfer is aborted.
    ASSERT_EQ(0, client.startAsyncObjDicRead(entry));
    std::atomic<bool> otherDone{false};
    unsigned int other = 0;
    // Starts at 1, which is neither success nor an error code, so a read that never ran cannot
    // pass for a good one.
    int otherResult = 1;
    std::thread reader([&] {
        otherResult = client.readObjDicEntry(&other, 4, 0x2000, 0, true);
        otherDone = true;
    });
    ASSERT_TRUE(peer().waitForRequests(1));
    // The other read waits for the pending one instead of taking its answer.
    EXPECT_EQ(1u, peer().requests().size());
    EXPECT_FALSE(otherDone.load());
    EXPECT_EQ(0, client.getAsyncReadResponse(entry, 1000, true));
    EXPECT_EQ(0x00020192u, entry.toUint32());
    // The plain variables written by the thread may be read only after the join.
    reader.join();
    EXPECT_EQ(0, otherResult);
    EXPECT_EQ(5u, other);
}

TEST_F(SDOClientTest, AsyncReadResultsWithoutAnAnswerOrForSegmentedAnswers)
{
    CRemoteObjDicEntry entry(4, 0x1000, 0);
    // With no read started there is nothing to wait for: -208, and no frame is sent.
    EXPECT_EQ(-208, client.getAsyncReadResponse(entry, 20, true));
    EXPECT_TRUE(peer().requests().empty());
    peer().setObject(0x1008, 0, pattern(10));
    CRemoteObjDicEntry seg(4, 0x1008, 0);
    ASSERT_EQ(0, client.startAsyncObjDicRead(seg));
    // Ten bytes need a segmented answer, which an asynchronous read does not take. The client must
    // be free again afterwards, as the next start shows.
    EXPECT_EQ(-201, client.getAsyncReadResponse(seg, 1000, true));
    CRemoteObjDicEntry missing(4, 0x3000, 0);
    ASSERT_EQ(0, client.startAsyncObjDicRead(missing));
    EXPECT_EQ(-1036, client.getAsyncReadResponse(missing, 1000, true));
    ASSERT_EQ(0, client.startAsyncObjDicRead(missing));
    // Aborting instead of fetching also ends the pending read, and the server is told with
    // 08000000h.
    EXPECT_EQ(0, client.abortAsyncTransfer(missing));
    ASSERT_TRUE(waitForAbort());
    EXPECT_EQ("605#80 00 30 00 00 00 00 08", requests().back());
}

// --- block download ---------------------------------------------------------------

TEST_F(SDOClientTest, BlockDownloadOfTwentyBytes)
{
    const auto data = pattern(20);
    ASSERT_EQ(0, client.blockWriteObjDicEntry(data.data(), 20, 0x1F50, 1, true, nullptr));
    EXPECT_EQ(data, peer().object(0x1F50, 1));
    const auto sent = peer().requests();
    ASSERT_EQ(5u, sent.size());
    // C6h announces the size, 14h for 20 bytes. The three segments are numbered from 1, and the
    // last has 80h added, giving 83h.
    EXPECT_EQ("605#C6 50 1F 01 14 00 00 00", frameText(sent[0]));
    EXPECT_EQ(0x01, sent[1][0]);
    EXPECT_EQ(0x02, sent[2][0]);
    EXPECT_EQ(0x83, sent[3][0]);
    // Three segments carry 21 bytes, so one is unused; C5h is the end command C1h with that count
    // shifted left by two.
    EXPECT_EQ(0xC5, sent[4][0]);
    const unsigned short crc = static_cast<unsigned short>(sent[4][1] | sent[4][2] << 8);
    // The checksum covers the 20 data bytes without the padding byte of the last segment. It is
    // sent low byte first.
    EXPECT_EQ(Zub::simpleCRC16(data.data(), 20, 0x11021), crc);
    // The peer's confirmations: A2h with 03h, then A1h (the peer sees its
    // own frames back from the bus a little later than the client).
    std::vector<std::string> answers;
    // The list is built anew on each poll from all frames so far. The result of the wait is not
    // used, as the comparison below fails with the answers that did come.
    OrxTest::waitFor([&] {
        answers.clear();
        for (const auto& f : peer().frames())
            if (f.getID() == 0x585)
                answers.push_back(frameText(f).substr(0, 9));
        return answers.size() >= 3;
    });
    EXPECT_EQ((std::vector<std::string>{"585#A4 50", "585#A2 03", "585#A1 00"}), answers);
}

TEST_F(SDOClientTest, BlockDownloadFollowsTheServersBlockSize)
{
    peer().setBlockSize(4);
    const auto data = pattern(1000);
    CProgress progress;
    ASSERT_EQ(0, client.blockWriteObjDicEntry(data.data(), 1000, 0x1F50, 1, true, &progress));
    EXPECT_EQ(data, peer().object(0x1F50, 1));
    const auto sent = peer().requests();
    // 1000 bytes are 142 full segments and one of 6 bytes, 143 in all, between one initiate and
    // one end request.
    ASSERT_EQ(1u + 143u + 1u, sent.size());
    EXPECT_EQ(0x83, sent[143][0]); // the last segment, sequence 3 of the last sub-block
    EXPECT_EQ(0xC5, sent[144][0]);
    int acks = 0;
    OrxTest::waitFor([&] {
        acks = 0;
        for (const auto& f : peer().frames())
            if (f.getID() == 0x585 && f[0] == 0xA2)
                ++acks;
        return acks >= 36;
    });
    // 143 segments in sub-blocks of 4 make 35 full ones and one of 3, each acknowledged once.
    EXPECT_EQ(36, acks);
    EXPECT_EQ(143u, progress.calls.size());
    // Progress is reported per segment, not per sub-block, and ends at the true size, not at the
    // 1001 bytes the segments could carry.
    EXPECT_EQ(1000u, progress.calls.back().second);
}

TEST_F(SDOClientTest, BlockDownloadRefusedByTheServerSendsNothingMore)
{
    peer().script({CSdoStep{CSdoStep::ABORT, 0, 0x05040001}});
    const auto data = pattern(20);
    EXPECT_EQ(-1028, client.blockWriteObjDicEntry(data.data(), 20, 0x1F50, 1, true, nullptr));
    EXPECT_EQ(1u, peer().requests().size());
}

TEST_F(SDOClientTest, BlockDownloadProtocolErrors)
{
    const auto data = pattern(20);
    struct Case { CSdoStep init; CSdoStep sub; int result; const char* abort; };
    // A block size has to be 1 to 127, because the sequence number has seven bits; 0 and 128 are
    // the nearest values outside. The first and last cases share the result -1028 but differ in
    // the abort code sent.
    const Case cases[] = {
        // An acknowledgement of more segments than were sent.
        {CSdoStep{}, partialAck(4), -1028, "605#80 50 1F 01 03 00 04 05"},
        {CSdoStep{CSdoStep::BLOCK_SIZE, 0, 0, 0}, CSdoStep{}, -1029, "605#80 50 1F 01 02 00 04 05"},
        {CSdoStep{CSdoStep::BLOCK_SIZE, 0, 0, 128}, CSdoStep{}, -1029, "605#80 50 1F 01 02 00 04 05"},
        {CSdoStep{CSdoStep::WRONG_COMMAND}, CSdoStep{}, -1028, "605#80 50 1F 01 01 00 04 05"},
    };
    for (const Case& c : cases) {
        peer().clearFrames();
        peer().script({c.init, c.sub});
        EXPECT_EQ(c.result, client.blockWriteObjDicEntry(data.data(), 20, 0x1F50, 1, true, nullptr));
        ASSERT_TRUE(waitForAbort());
        EXPECT_EQ(c.abort, requests().back());
    }
}

TEST_F(SDOClientTest, BlockDownloadResendsWhatTheServerDidNotTake)
{
    // 20 bytes in segments 01h, 02h, 83h; the server takes only the first.
    peer().script({CSdoStep{}, partialAck(1)});
    const auto data = pattern(20);
    ASSERT_EQ(0, client.blockWriteObjDicEntry(data.data(), 20, 0x1F50, 1, true, nullptr));
    EXPECT_EQ(data, peer().object(0x1F50, 1));
    const auto sent = peer().requests();
    // The initiate request, three segments, the two repeated ones and the end request.
    ASSERT_EQ(7u, sent.size());
    // The next sub-block starts after the acknowledged segment, numbered from 1.
    EXPECT_EQ("605#01 " + frameText(sent[2]).substr(7), frameText(sent[4]));
    EXPECT_EQ("605#82 " + frameText(sent[3]).substr(7), frameText(sent[5]));
    EXPECT_EQ(0xC5, sent[6][0]);
    // Repeated segments must not enter the checksum twice; it is that of the data sent once.
    EXPECT_EQ(Zub::simpleCRC16(data.data(), 20, 0x11021), static_cast<unsigned short>(sent[6][1] | sent[6][2] << 8));
}

TEST_F(SDOClientTest, PartialAcknowledgementsInsideALongBlockDownload)
{
    struct Case { const char* name; std::vector<CSdoStep> steps; };
    // After the initiate step, each step answers one sub-block. In the first case segments 5 to 8
    // are acknowledged up to 6, so the next sub-block runs from 7 to 10. In the third, 12 is lost,
    // then 12 and 13 are sent and 13 is lost again.
    const Case cases[] = {
        {"one lost in the second sub-block", {CSdoStep{}, CSdoStep{}, partialAck(2)}},
        {"the last segment lost alone", {CSdoStep{}, CSdoStep{}, CSdoStep{}, CSdoStep{}, partialAck(0)}},
        {"the last segment lost twice", {CSdoStep{}, CSdoStep{}, CSdoStep{}, partialAck(3), partialAck(1)}},
        {"two sub-blocks without progress", {CSdoStep{}, partialAck(0), partialAck(0), CSdoStep{}, partialAck(1)}},
    };
    peer().setBlockSize(4);
    const auto data = pattern(90); // 13 segments: sub-blocks of 4, 4, 4 and 1
    for (const Case& c : cases) {
        peer().clearFrames();
        // Without this the object left by the previous case would satisfy the data check even if
        // this download stored nothing.
        peer().removeObject(0x1F50, 1);
        peer().script(c.steps);
        EXPECT_EQ(0, client.blockWriteObjDicEntry(data.data(), 90, 0x1F50, 1, true, nullptr)) << c.name;
        EXPECT_EQ(data, peer().object(0x1F50, 1)) << c.name;
        for (const auto& f : peer().requests())
            EXPECT_NE(0x80, f[0]) << c.name << ": " << frameText(f);
    }
}

TEST_F(SDOClientTest, ThreeSubBlocksWithoutProgressEndTheBlockDownload)
{
    // One sub-block without progress more than the previous test allows. An acknowledgement that
    // moves forward starts the count again there.
    peer().script({CSdoStep{}, partialAck(0), partialAck(0), partialAck(0)});
    const auto data = pattern(20);
    EXPECT_EQ(-1028, client.blockWriteObjDicEntry(data.data(), 20, 0x1F50, 1, true, nullptr));
    ASSERT_TRUE(waitForAbort());
    const auto sent = requests();
    // The initiate, the same sub-block three times, the abort.
    ASSERT_EQ(11u, sent.size());
    EXPECT_EQ(sent[1], sent[4]);
    EXPECT_EQ(sent[3], sent[9]);
    EXPECT_EQ("605#80 50 1F 01 03 00 04 05", sent.back());
    EXPECT_FALSE(peer().hasObject(0x1F50, 1));
}

// The peer answers every request a little late: each answer comes well
// within the client's time-out, the whole transfer takes seconds, longer
// than any one answer may take.
TEST_F(SDOClientTest, LongTransfersEndWhileEveryAnswerComesInTime)
{
    // Generous for one answer on a loaded machine, short beside the whole.
    const auto timeout = std::chrono::milliseconds(2000);
    client.setSdoTransferTimeout(static_cast<unsigned int>(timeout.count()));
    // The transfers run to many thousands of frames, which the peer need not keep since just the
    // data and the times are checked.
    peer().setRecording(false);
    const auto value = pattern(CRemoteObjDicEntry::MAX_DATA_SIZE);
    peer().setObject(0x1F51, 1, value);

    // 9363 segment answers, each 400 us late.
    peer().setAnswerDelay(std::chrono::microseconds(400));
    const auto uploadStart = std::chrono::steady_clock::now();
    CRemoteObjDicEntry upload(4, 0x1F51, 1);
    ASSERT_EQ(0, client.readObjDicEntry(upload, false));
    const auto uploadTime = std::chrono::steady_clock::now() - uploadStart;
    ASSERT_EQ(value.size(), upload.getDataSize());
    EXPECT_EQ(0, std::memcmp(upload.dataBuffer(), value.data(), value.size()));

    // 74 sub-blocks and the initiate and end requests, each answered 40 ms late.
    peer().setAnswerDelay(std::chrono::milliseconds(40));
    const auto data = pattern(CRemoteObjDicEntry::MAX_DATA_SIZE);
    const auto downloadStart = std::chrono::steady_clock::now();
    ASSERT_EQ(0, client.blockWriteObjDicEntry(data.data(), CRemoteObjDicEntry::MAX_DATA_SIZE, 0x1F50, 1, false,
                                              nullptr));
    const auto downloadTime = std::chrono::steady_clock::now() - downloadStart;
    EXPECT_EQ(data, peer().object(0x1F50, 1));

    // Not a speed figure: the delays alone make each transfer outlast the time-out.
    EXPECT_GT(uploadTime, timeout);
    EXPECT_GT(downloadTime, timeout);
}

TEST_F(SDOClientTest, ServerAbortInsideASubBlockEndsWithItsCode)
{
    // The abort arrives while segments are still being sent, not in place of an acknowledgement.
    // The client must notice it there and return the server's own reason, -1035 for 06010002h.
    peer().abortBlockAt(1, 2, 0x06010002);
    const auto data = pattern(100);
    EXPECT_EQ(-1035, client.blockWriteObjDicEntry(data.data(), 100, 0x1F50, 1, true, nullptr));
    // No answer to the server's abort.
    for (const auto& f : peer().requests())
        EXPECT_NE(0x80, f[0]) << frameText(f);
}

TEST_F(SDOClientTest, BlockWritesAndReadsOfOneClientDoNotCross)
{
    peer().setU32(0x2000, 0, 0x5A5A);
    const auto data = pattern(500);
    std::atomic<int> wrong{0};
    // Both threads use the one client, and all answers come under the same identifier, so a read
    // has to wait until a running block download is complete, and the other way round.
    std::thread writer([&] {
        for (int i = 0; i < 5; ++i)
            if (client.blockWriteObjDicEntry(data.data(), 500, 0x1F50, 1, true, nullptr) != 0)
                ++wrong;
    });
    for (int i = 0; i < 20; ++i) {
        unsigned int value = 0;
        if (client.readObjDicEntry(&value, 4, 0x2000, 0, true) != 0 || value != 0x5A5A)
            ++wrong;
    }
    writer.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(data, peer().object(0x1F50, 1));
}

// An abort asked for while the segments of a sub-block are being handed to
// the bus takes effect after the segment it was asked at, the following
// ones unsent; the next transfer starts with the flag clear.
TEST_F(SDOClientTest, AbortRequestEndsABlockDownloadAfterTheCurrentSegment)
{
    const auto data = pattern(30);
    CAbortAfterFirst aborter(client);
    // Progress is reported as each segment is handed over, so the request made at the first one
    // keeps the other four of the 30 bytes' five segments back.
    EXPECT_EQ(-1025, client.blockWriteObjDicEntry(data.data(), 30, 0x1F50, 1, true, &aborter));
    ASSERT_TRUE(waitForAbort());
    const auto sent = requests();
    ASSERT_EQ(3u, sent.size()); // initiate, one segment, abort
    EXPECT_EQ("605#01", sent[1].substr(0, 6));
    EXPECT_EQ("605#80 50 1F 01 00 00 00 08", sent[2]);
    EXPECT_EQ(0, client.blockWriteObjDicEntry(data.data(), 30, 0x1F50, 1, true, nullptr));
    EXPECT_EQ(data, peer().object(0x1F50, 1));
}

TEST_F(SDOClientTest, BlockDownloadOfNothingSendsInitiateAndEnd)
{
    // A null pointer is accepted with length 0, while writeObjDicEntry refuses a length of 0 with
    // -22.
    ASSERT_EQ(0, client.blockWriteObjDicEntry(nullptr, 0, 0x1F50, 1, true, nullptr));
    const auto sent = peer().requests();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(0xC6, sent[0][0]);
    // The mask leaves out the three bits that count unused bytes, as there is no last segment for
    // them to describe.
    EXPECT_EQ(0xC1, sent[1][0] & 0xE3);
}

} // namespace
