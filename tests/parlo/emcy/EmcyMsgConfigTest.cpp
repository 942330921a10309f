/*
 * Checks the lookup of emergency texts by code and the way the default EMCY identifier is put back
 * into object 1014h of a remote node. The restore reads the object, writes the identifier it found
 * with bit 31 set, then writes the default one with the validity it found. The peer supplies the
 * value to read and records the requests that the tests compare.
 */
#include "parlo/emcy/EmcyMsgConfig.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/emcy/EmcyErrCode.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/PeerNetwork.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EmcyErrCodeTest, CiA301TextsByExactCode)
{
    using Zub::DS301::EmcyErrCode::toString;
    EXPECT_STREQ("Life Guard Error or Heartbeat Error", toString(0x8130));
    EXPECT_STREQ("Unknown emergency error code", toString(0x8131));
    EXPECT_STREQ("Unknown emergency error code", toString(-1));
    EXPECT_STREQ("All previous errors have been resolved and the device is now working properly.", toString(0));
    EXPECT_STREQ("Unexpected SNYC data length", toString(0x8240));
    EXPECT_STREQ("Device Specific", toString(0xFF00));
    // There is no fallback to a group text: a code without its own entry is unknown.
    EXPECT_STREQ("Unknown emergency error code", toString(0x2310));
}

class EmcyMsgConfigTest : public ::testing::Test
{
protected:
    EmcyMsgConfigTest() : net({21}) {}
    void SetUp() override
    {
        ASSERT_TRUE(net.connect());
        // A generous time-out keeps a loaded machine from ending a transfer
        // the peer still answers; the case of an absent node sets its own.
        net.master().setSdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP, 5000);
    }
    std::vector<std::string> writes()
    {
        std::vector<std::string> out;
        // 0x23 is the SDO command for writing four bytes in one frame, so read requests are left
        // out.
        for (const auto& f : net.peer(0).requests())
            if (f[0] == 0x23)
                out.push_back(ParloTest::frameText(f));
        return out;
    }
    ParloTest::CPeerNetwork net;
};

TEST_F(EmcyMsgConfigTest, RestoresTheDefaultAndKeepsValidity)
{
    struct Case { unsigned int read; unsigned char cobIdNode; std::vector<std::string> written; };
    // The requests go to node 21 (0x615), while the second number picks the default: 22 gives 0x80
    // + 22 = 0x96. In the last case 0x181 is valid, so it is first written as 0x80000181 and then
    // replaced by 0x95 with bit 31 clear.
    const Case cases[] = {
        {0x80000095, 21, {"615#23 14 10 00 95 00 00 80", "615#23 14 10 00 95 00 00 80"}},
        {0x80000095, 22, {"615#23 14 10 00 95 00 00 80", "615#23 14 10 00 96 00 00 80"}},
        {0x00000181, 21, {"615#23 14 10 00 81 01 00 80", "615#23 14 10 00 95 00 00 00"}},
    };
    for (const Case& c : cases) {
        net.peer(0).clearFrames();
        net.peer(0).setU32(0x1014, 0, c.read);
        Zub::CEmcyMsgConfig config(&net.master());
        config.setNodeId(21, c.cobIdNode);
        EXPECT_EQ(0, config.restoreDefaultCOBID());
        EXPECT_EQ(c.written, writes());
    }
}

TEST_F(EmcyMsgConfigTest, AbsentNodeEndsAfterTheRead)
{
    ParloTest::CDiagCapture log;
    Zub::CEmcyMsgConfig config(&net.master());
    config.setNodeId(30, 30);
    net.master().setSdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP, 500);
    EXPECT_EQ(-1027, config.restoreDefaultCOBID());
    EXPECT_EQ(1, log.countContaining("Return code  -1027"));
    EXPECT_TRUE(writes().empty());
}

} // namespace
