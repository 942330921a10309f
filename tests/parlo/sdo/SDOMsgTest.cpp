/*
 * Checks the CANopen SDO frame class byte by byte: setters must produce exact eight-byte payloads,
 * and getters must read hand-made payloads back. Frames come either from a setter or from raw
 * bytes, and are compared as whole arrays, so stray leftovers in unused bytes fail too. Tests that
 * expect a diagnostic create a log capture first and then count the assertion texts it received.
 * Apart from the two conversion helpers, the tests share no state.
 */
#include "parlo/sdo/SDOMsg.h"

#include "tests/parlo/DiagCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using Zub::CCANMsg;
using Zub::CSDOMsg;

// Copies eight bytes whatever the frame's data length says, so a whole payload can be compared in
// one EXPECT_EQ.
std::array<unsigned char, 8> bytes(const CCANMsg& msg)
{
    std::array<unsigned char, 8> out{};
    std::memcpy(out.data(), msg.readData().bytes, 8);
    return out;
}

// Writes through the index operator instead of a setter, which lets a test start from command
// bytes or stale data that it chooses itself.
CSDOMsg frameWith(std::array<unsigned char, 8> data)
{
    CSDOMsg msg(0x585);
    for (unsigned char i = 0; i < 8; ++i)
        msg[i] = data[i];
    return msg;
}

TEST(SDOMsgTest, ConstructedFromAnIdentifierIsAnEightByteDataFrame)
{
    const CSDOMsg msg(0x605);
    EXPECT_EQ(0x605u, msg.getID());
    EXPECT_EQ(8, msg.getDataLen());
    EXPECT_EQ(0u, msg.readData().qword);
    EXPECT_FALSE(msg.isBlocked());
}

struct DownloadReqCase { unsigned short size; unsigned char cmd; };

class SDOMsgDownloadReq : public ::testing::TestWithParam<DownloadReqCase> {};

TEST_P(SDOMsgDownloadReq, CommandByteFollowsTheSize)
{
    CSDOMsg msg(0x605);
    msg.setDownloadReq(0x2000, 3, GetParam().size);
    EXPECT_EQ(GetParam().cmd, msg[0]);
    EXPECT_EQ(0x2000, msg.getIndexOD());
    EXPECT_EQ(3, msg.getSubIndexOD());
}

// For 1 to 4 bytes the command is 0x23 with the count of unused bytes shifted left by two: size 1
// leaves 3 unused, and 0x23 | 3 << 2 is 0x2F. Size 5 no longer fits and gives 0x21, the segmented
// form. Size 0 gets the same 0x23 as a full four bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, SDOMsgDownloadReq,
                         ::testing::Values(DownloadReqCase{4, 0x23}, DownloadReqCase{1, 0x2F},
                                           DownloadReqCase{2, 0x2B}, DownloadReqCase{3, 0x27},
                                           DownloadReqCase{5, 0x21}, DownloadReqCase{0, 0x23}));

TEST(SDOMsgTest, InitiateUploadResponseCarriesTheSizeOnlyWhenSegmented)
{
    // Bytes 4 to 7 are filled beforehand because the expedited form must leave them alone: they
    // are the data. In the segmented form below, the same bytes take the total size, low byte
    // first, so that frame has a data size of 0 although it announces 10.
    CSDOMsg expedited = frameWith({0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44});
    expedited.setInitiateUploadResp(0x1018, 1, 4);
    EXPECT_EQ((std::array<unsigned char, 8>{0x43, 0x18, 0x10, 0x01, 0x11, 0x22, 0x33, 0x44}), bytes(expedited));

    CSDOMsg segmented(0x585);
    segmented.setInitiateUploadResp(0x1008, 0, 10);
    EXPECT_EQ((std::array<unsigned char, 8>{0x41, 0x08, 0x10, 0x00, 0x0A, 0x00, 0x00, 0x00}), bytes(segmented));
    EXPECT_EQ(0, segmented.getDataSize());
    EXPECT_EQ(10u, CSDOMsg::getUploadDataSize(segmented));
}

TEST(SDOMsgTest, SetDataOnASegmentSetsTheUnusedByteCountAndClearsTheRest)
{
    // 0x0E is a segment with all 7 bytes marked unused. Storing three leaves four unused, and 4 <<
    // 1 gives 0x08; the old 9s behind the data must become 0.
    CSDOMsg msg = frameWith({0x0E, 9, 9, 9, 9, 9, 9, 9});
    const unsigned char three[] = {1, 2, 3};
    EXPECT_EQ(3u, msg.setData(three, 3, false));
    EXPECT_EQ((std::array<unsigned char, 8>{0x08, 1, 2, 3, 0, 0, 0, 0}), bytes(msg));

    const unsigned char nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    CSDOMsg full(0x605);
    full.setDownloadReqSeg();
    // A segment holds seven bytes, so the return value, not the requested 9, tells the caller how
    // far to advance in its data.
    EXPECT_EQ(7u, full.setData(nine, 9, false));
    EXPECT_EQ((std::array<unsigned char, 8>{0x00, 1, 2, 3, 4, 5, 6, 7}), bytes(full));
}

TEST(SDOMsgTest, SetDataOnAnInitiateFrameTakesAtMostFourBytesAndReportsMore)
{
    ParloTest::CDiagCapture log;
    CSDOMsg msg(0x605);
    msg.setDownloadReq(0x2000, 0, 4);
    const unsigned char six[] = {1, 2, 3, 4, 5, 6};
    // The surplus is reported through an assertion, yet the call still stores the first four bytes
    // and returns 4.
    EXPECT_EQ(4u, msg.setData(six, 6, true));
    EXPECT_EQ((std::array<unsigned char, 8>{0x23, 0x00, 0x20, 0x00, 1, 2, 3, 4}), bytes(msg));
    EXPECT_EQ(1, log.countContaining("Assertion failed: size <= 4"));

    CSDOMsg two(0x605);
    two.setDownloadReq(0x2000, 0, 2);
    EXPECT_EQ(2u, two.setData(six, 2, true));
    EXPECT_EQ(0x2B, two[0]);
    EXPECT_EQ(0, two[6]);

    CSDOMsg unsized(0x605);
    unsized.setDownloadReq(0x2000, 0, 2);
    // With false as the last argument the size indication goes away: 0x2B loses both its unused
    // count and its size bit and becomes 0x22.
    unsized.setData(six, 2, false);
    EXPECT_EQ(0x22, unsized[0]);
}

TEST(SDOMsgTest, SetDataOnOtherFramesChangesNothing)
{
    ParloTest::CDiagCapture log;
    CSDOMsg msg(0x605);
    // An abort frame has no room for data, so setData must return 0, report it and leave the abort
    // code as it was.
    msg.setAbortCode(0x05040000);
    const auto before = bytes(msg);
    const unsigned char one[] = {1};
    EXPECT_EQ(0u, msg.setData(one, 1, true));
    EXPECT_EQ(before, bytes(msg));
    EXPECT_EQ(1, log.countContaining("Assertion failed: false"));
}

TEST(SDOMsgTest, BlockDownloadFrames)
{
    CSDOMsg end(0x605);
    // The first argument is the number of bytes used in the last segment. The command carries the
    // unused ones: 7 used gives 0xC1, 1 used gives 0xC1 | 6 << 2 = 0xD9.
    end.setBlockDownloadEnd(7, 0x31C3);
    EXPECT_EQ(0xC1, end[0]);
    EXPECT_EQ(0x31C3, CSDOMsg::getBlockTransferEndCRC(end));
    end.setBlockDownloadEnd(1, 0);
    EXPECT_EQ(0xD9, end[0]);
    end.setBlockDownloadEnd(6, 0);
    EXPECT_EQ(0xC5, end[0]);

    CSDOMsg init(0x605);
    init.setBlockDownloadInitiate(0x1F50, 1, 20);
    EXPECT_EQ((std::array<unsigned char, 8>{0xC6, 0x50, 0x1F, 0x01, 20, 0, 0, 0}), bytes(init));
    EXPECT_EQ(20u, CSDOMsg::getBlockDownloadDataSize(init));

    CSDOMsg resp(0x585);
    resp.setBlockTransferInitiateResp(0x1F50, 1, 127);
    EXPECT_EQ((std::array<unsigned char, 8>{0xA4, 0x50, 0x1F, 0x01, 127, 0, 0, 0}), bytes(resp));
    EXPECT_TRUE(resp.isBlockDownloadInitResp());
    // The same object is encoded again on purpose: index and block size from the previous answer
    // must not remain in the new one.
    resp.setBlockTransferConfirmBlockResp(3, 4);
    EXPECT_EQ((std::array<unsigned char, 8>{0xA2, 3, 4, 0, 0, 0, 0, 0}), bytes(resp));
    EXPECT_TRUE(resp.isBlockDownloadSubBlockResp());
    resp.setBlockTransferEndResp(0x1F50, 1);
    EXPECT_EQ((std::array<unsigned char, 8>{0xA1, 0, 0, 0, 0, 0, 0, 0}), bytes(resp));
    EXPECT_TRUE(resp.isBlockDownloadEndResp());

    CSDOMsg seg(0x605);
    const unsigned char data[] = {1, 2, 3};
    EXPECT_EQ(3u, seg.setBlockTransferData(data, 3));
    // The sequence number shares byte 0 with the last-segment flag in the top bit, so setting and
    // clearing the flag must keep the 2.
    seg[0] = 2;
    seg.setBlockDownloadLastSegment(true);
    EXPECT_EQ((std::array<unsigned char, 8>{0x82, 1, 2, 3, 0, 0, 0, 0}), bytes(seg));
    seg.setBlockDownloadLastSegment(false);
    EXPECT_EQ(0x02, seg[0]);
}

TEST(SDOMsgTest, DataSizeOnlyForExpeditedUploadsAndSegments)
{
    struct Case { unsigned char cmd; unsigned char size; };
    // Segments count unused bytes in bits 1 to 3, so 0x05 holds 7 - 2 = 5. Expedited uploads count
    // them in bits 2 and 3, so 0x4F holds 4 - 3 = 1. 0x42 gives no size and counts as four.
    const Case cases[] = {{0x41, 0}, {0x43, 4}, {0x4F, 1}, {0x42, 4}, {0x00, 7}, {0x05, 5},
                          {0x0D, 1}, {0x60, 0}, {0x80, 0}, {0xA2, 0}, {0x20, 0}};
    for (const Case& c : cases) {
        const CSDOMsg msg = frameWith({c.cmd, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(c.size, msg.getDataSize()) << std::hex << int(c.cmd);
    }
}

TEST(SDOMsgTest, GetDataCopiesNoMoreThanAskedAndReportsMismatches)
{
    ParloTest::CDiagCapture log;
    const CSDOMsg seg = frameWith({0x05, 1, 2, 3, 4, 5, 6, 7});
    unsigned char out[8] = {};
    seg.getData(out, 5);
    EXPECT_EQ(0, std::memcmp(out, "\x01\x02\x03\x04\x05", 5));
    EXPECT_EQ(0, log.countContaining("Assertion failed"));

    unsigned char small[2] = {0, 0};
    const CSDOMsg exp = frameWith({0x43, 0, 0, 0, 9, 8, 7, 6});
    exp.getData(small, 2);
    EXPECT_EQ(9, small[0]);
    EXPECT_EQ(8, small[1]);
    // The frame holds four bytes and five are requested. The 0xEE marks the byte past the data,
    // which must stay untouched while the mismatch is reported.
    unsigned char guard[5] = {0, 0, 0, 0, 0xEE};
    exp.getData(guard, 5);
    EXPECT_EQ(0xEE, guard[4]);
    EXPECT_EQ(1, log.countContaining("Assertion failed: (BufSize <= data_size) && (BufSize > 0)"));
}

TEST(SDOMsgTest, AbortClassesAndDecoders)
{
    // Runs through all 256 command bytes: isCmdAbort accepts the whole range 0x80 to 0x9F,
    // isCmdAbort2 just 0x80.
    for (unsigned cmd = 0; cmd < 256; ++cmd) {
        const CSDOMsg msg = frameWith({static_cast<unsigned char>(cmd), 0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(cmd >= 0x80 && cmd <= 0x9F, CSDOMsg::isCmdAbort(msg));
        EXPECT_EQ(cmd == 0x80, CSDOMsg::isCmdAbort2(msg));
    }
    CSDOMsg abort(0x605);
    abort.setAbortMsg(0x1018, 2, 0x06020000);
    EXPECT_EQ((std::array<unsigned char, 8>{0x80, 0x18, 0x10, 0x02, 0x00, 0x00, 0x02, 0x06}), bytes(abort));
    EXPECT_EQ(0x06020000u, abort.getAbortCode());

    CSDOMsg up(0x605);
    up.setUploadReq(0x1018, 2);
    EXPECT_EQ(0x1018, up.getIndexOD());
    EXPECT_EQ(0x1018, CSDOMsg::getMsgIndexOD(up));
    EXPECT_EQ(2, up.getSubIndexOD());
    EXPECT_EQ(2, CSDOMsg::getMsgSubIndexOD(up));

    bool e = false, s = false;
    // Starts at 99 so that a decoder that leaves the size unwritten is noticed. The last call
    // below must yield 0, since 0x22 indicates no size even though byte 4 holds 10.
    unsigned int size = 99;
    CSDOMsg::getInitiateDownloadParam(frameWith({0x27, 0, 0, 0, 0, 0, 0, 0}), e, s, size);
    EXPECT_TRUE(e);
    EXPECT_TRUE(s);
    EXPECT_EQ(3u, size);
    CSDOMsg::getInitiateDownloadParam(frameWith({0x21, 0, 0, 0, 10, 0, 0, 0}), e, s, size);
    EXPECT_FALSE(e);
    EXPECT_EQ(10u, size);
    CSDOMsg::getInitiateDownloadParam(frameWith({0x22, 0, 0, 0, 10, 0, 0, 0}), e, s, size);
    EXPECT_EQ(0u, size);
}

TEST(SDOMsgTest, BlockedFlagSurvivesAssignmentFromAPlainFrameOnly)
{
    const CCANMsg plain(0x585, 8);
    const CSDOMsg fromPlain(plain);
    EXPECT_FALSE(fromPlain.isBlocked());

    CSDOMsg blocked(0x585);
    blocked.setBlocked(true);
    // Assigning a plain frame replaces the CAN content but keeps the target's own blocked flag,
    // whereas the copy made below takes the flag over.
    blocked = plain;
    EXPECT_TRUE(blocked.isBlocked());

    CSDOMsg copy(blocked);
    EXPECT_TRUE(copy.isBlocked());
}

TEST(SDOMsgTest, SegmentEncodersAndToggle)
{
    CSDOMsg req(0x605);
    req.setUploadReqSeg();
    EXPECT_EQ(0x60, req[0]);
    req.toggle();
    EXPECT_EQ(0x70, req[0]);
    // The toggle bit set just before must be gone: the encoder writes a fresh command byte, so
    // toggle() has to come after it.
    req.setSegDownloadResp();
    EXPECT_EQ(0x20, req[0]);
    req.setDownloadReqSeg();
    EXPECT_EQ(0x0E, req[0]);
    req.setLastSegment();
    EXPECT_EQ(0x0F, req[0]);
    CSDOMsg resp(0x585);
    resp.setInitiateDownloadResp(0x1010, 1);
    EXPECT_EQ((std::array<unsigned char, 8>{0x60, 0x10, 0x10, 0x01, 0, 0, 0, 0}), bytes(resp));
}

} // namespace
