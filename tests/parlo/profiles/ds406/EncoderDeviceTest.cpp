// The CiA 406 encoder against an encoder twin: its encoder type on standard
// output, position and speed, position events from PDOs, emergency texts.
#include "parlo/profiles/ds406/EncoderDevice.h"

#include "tests/parlo/profiles/ProfileNetwork.h"
#include "tests/support/parlo/DS406TestEncoder.h"
#include "tests/support/parlo/LocalNodeValues.h"

#include <gtest/gtest.h>

using namespace Zub;
using Zub::DS406::CEncoderDevice;

namespace {

class EncoderDeviceTest : public ParloTest::ProfileNetworkTest
{
protected:
    // The encoder prints its type while it joins, so the capture spans just joinNetwork and ends
    // before any test body runs. The result is kept instead of asserted here, and the tests check
    // joined themselves.
    void SetUp() override
    {
        ParloTest::ProfileNetworkTest::SetUp();
        twin = &addTwin<ParloTest::CDS406TestEncoder>();
        encoder = &makeProfile<CEncoderDevice>();
        testing::internal::CaptureStdout();
        joined = joinNetwork();
        output = testing::internal::GetCapturedStdout();
    }

    ParloTest::CDS406TestEncoder* twin = nullptr;
    CEncoderDevice* encoder = nullptr;
    int joined = -1;
    std::string output;
};

} // namespace

TEST_F(EncoderDeviceTest, InitialisationReportsTheEncoderType)
{
    EXPECT_EQ(joined, 0);
    EXPECT_EQ(output, "CDS406EncoderDevice EncoderType: 2\n");
    EXPECT_TRUE(accessed("R1000/00"));
}

// The low byte of the event is 2 and the high byte is the sub-index minus one: sub-index 1 gives
// 2, sub-index 2 gives 102h.
TEST_F(EncoderDeviceTest, PositionChangesReachTheEncodersListenerAsEventTwo)
{
    ASSERT_EQ(joined, 0);
    ParloTest::CEventRecorder listener;
    listener.listenTo(*encoder);
    // The node must be operational before its PDOs carry changes. Clearing sent afterwards limits
    // the check at the end to the accesses made from here on.
    startNode(*twin);
    sent.clear();

    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6020, 1, 0xFFFFFF00u));
    ASSERT_TRUE(listener.waitFor(2));
    int position = 0;
    EXPECT_EQ(encoder->readPosition(position), 0);
    // FFFFFF00h read as a signed 32-bit number is -256.
    EXPECT_EQ(position, -256);
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6020, 2, 77));
    ASSERT_TRUE(listener.waitFor(0x102));
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6030, 1, 0xFFF6));
    // A speed change raises no event to wait for, so the value is polled until FFF6h arrives as
    // -10.
    ASSERT_TRUE(OrxTest::waitFor([&] {
        short speed = 0;
        return encoder->readSpeed(speed) == 0 && speed == -10;
    }));
    EXPECT_EQ(listener.events(), (std::vector<int>{2, 0x102})) << "the speed raises no event";

    encoder->setEventListener(nullptr);
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6020, 1, 5));
    // Waiting for the new position proves that the change has arrived before the events are
    // counted; otherwise the count could still be 2 just because nothing had come in yet.
    ASSERT_TRUE(OrxTest::waitFor([&] { return encoder->readPosition(position) == 0 && position == 5; }));
    EXPECT_EQ(listener.events().size(), 2u) << "without a listener nothing is called";
    EXPECT_FALSE(accessed("R6020/01")) << "the position of an operational encoder comes from the image";
}

TEST(EncoderDevice, EmergencyTextsOfTheEncoderCodesAreEmpty)
{
    // The texts are looked up by code alone, so no node is needed.
    CEncoderDevice encoder(nullptr);
    for (int code : {0x2110, 0x3110, 0x5000, 0x5050, 0x5051, 0x5052, 0x5060, 0x5062})
        EXPECT_STREQ(encoder.getEmcyErrMsg(code), "") << std::hex << code;
    EXPECT_STREQ(encoder.getEmcyErrMsg(0x1000), "Generic error");
}
