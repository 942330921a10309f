// The Beckhoff analog input channel: the field it cuts out of any raw value,
// its keys, that the cut comes before the scaling, and the 5-byte entry of a
// coupler twin read through the CiA 401 analog input driver.
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/driver/canopen/AnalogIn/BeckhoffAnalogInChannel.h"
#include "tests/orlix/driver/canopen/ProcessIoNetwork.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/parlo/BeckhoffTestCoupler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Orx::CBeckhoffAnalogInChannel;

namespace {

// One row of the cut table: the four arguments of cutField and the exact result. A start bit of -1
// stands for none. Without a start bit or without a type nothing is cut, though unsignedValues
// still folds the value into 16 bits.
struct CCutCase
{
    // Becomes the suffix of the gtest name, so it must be unique in the table and made of letters
    // and digits only.
    const char* name;
    double raw;
    bool unsignedValues;
    int startBit;
    int type;
    double expected;
};

constexpr int I32 = CBeckhoffAnalogInChannel::VALUE_TYPE_I32;
constexpr int U8 = CBeckhoffAnalogInChannel::VALUE_TYPE_U8;
constexpr int NONE = CBeckhoffAnalogInChannel::VALUE_TYPE_NONE;
// Bytes 0Eh 0Dh 0Ch 0Bh 0Ah, least significant first.
constexpr double FIVE_BYTES = 0x0A0B0C0D0Eull;

class BeckhoffCutTest : public ::testing::TestWithParam<CCutCase>
{
};

} // namespace

TEST_P(BeckhoffCutTest, CutsTheField)
{
    const CCutCase& c = GetParam();
    // Compared exactly, without a tolerance: the five-byte value lies far below 2^53, so a double
    // holds each of its bits.
    EXPECT_EQ(c.expected, CBeckhoffAnalogInChannel::cutField(c.raw, c.unsignedValues, c.startBit, c.type));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BeckhoffCutTest,
    ::testing::Values(
        CCutCase{"ByteAtBit8", FIVE_BYTES, false, 8, U8, 13},
        CCutCase{"SignedWordAtBit8", FIVE_BYTES, false, 8, I32, 0x0A0B0C0D},
        CCutCase{"AllOnesAsSigned", 4294967295.0, false, 0, I32, -1},
        CCutCase{"UnsignedNegative", -2.0, true, -1, NONE, 65534},
        CCutCase{"UnsignedBeyondSixteenBits", 70000.4, true, -1, NONE, 4464},
        CCutCase{"UnsignedRoundsHalvesAway", 2.5, true, -1, NONE, 3},
        CCutCase{"NoTypeLeavesTheValue", FIVE_BYTES, false, 8, NONE, FIVE_BYTES},
        CCutCase{"NoStartBitLeavesTheValue", 1234.5, false, -1, U8, 1234.5},
        CCutCase{"ShiftsModulo64", FIVE_BYTES, false, 72, U8, 13},
        CCutCase{"EightByteEntryAtTwoPow63", 9223372036854775808.0, false, 56, U8, 0x80},
        CCutCase{"EightByteEntryNearTwoPow64ShiftsInOnes", 18446744073709549568.0, false, 60, U8, 0xFF},
        CCutCase{"NegativeShiftsArithmetically", -256.0, false, 4, I32, -16},
        CCutCase{"NotANumberIsZero", std::numeric_limits<double>::quiet_NaN(), false, 0, I32, 0},
        CCutCase{"InfinitySaturates", std::numeric_limits<double>::infinity(), false, 0, U8, 0xFF}),
    [](const ::testing::TestParamInfo<CCutCase>& info) { return std::string(info.param.name); });

namespace {

class BeckhoffChannelTest : public ::testing::Test
{
protected:
    OrxTest::CFakeAnalogInDevice device{"Raw"};
};

} // namespace

TEST_F(BeckhoffChannelTest, KeysAreReadAsDocumentedAndTheScalingAppliesToTheField)
{
    CBeckhoffAnalogInChannel channel("Field", &device, 3);
    channel.setProperties(OrxTest::parseXml("<Channel><ChannelNo>3</ChannelNo><ScalingFactor>2</ScalingFactor>"
                                            "<ScalingOffset>1</ScalingOffset><Data Startbit=\"8\" Type=\"u8\"/>"
                                            "</Channel>")
                              .get_child("Channel"));
    device.setInput(3, FIVE_BYTES);
    EXPECT_EQ(13.0, channel.readRawDeviceInput());
    // The factor and offset see only the cut byte: 13 * 2 + 1 = 27.
    EXPECT_EQ(27.0, channel.readInput()) << "13 scaled, not the whole entry";

    // Configures the same channel again to show what outlives a second call: the bad start bit
    // falls back to -1, while the bad type keeps the u8 of the first call.
    channel.setProperties(OrxTest::parseXml("<Channel><UnsignedValues>true</UnsignedValues>"
                                            "<Data Startbit=\"x\" Type=\"I32\"/></Channel>")
                              .get_child("Channel"));
    EXPECT_TRUE(channel.unsignedValues());
    EXPECT_EQ(-1, channel.startBit()) << "an unreadable start bit";
    EXPECT_EQ(U8, channel.valueType()) << "\"I32\" is no type and changes nothing";
    // "0" must read as false; the flag was true until here, so the check proves a real change.
    channel.setProperties(OrxTest::parseXml("<Channel><UnsignedValues>0</UnsignedValues></Channel>")
                              .get_child("Channel"));
    EXPECT_FALSE(channel.unsignedValues());
}

namespace {

class BeckhoffCouplerTest : public ProcessIoTest::ProcessIoNetworkTest
{
};

} // namespace

TEST_F(BeckhoffCouplerTest, TheFiveByteEntryOfACouplerIsCutByTheChannel)
{
    ParloTest::CBeckhoffTestCoupler& coupler = addNode<ParloTest::CBeckhoffTestCoupler>(11);
    configure(deviceXml("Coupler", "Orx::CAnalogInCANopenDS401", "Zub::CBeckhoffBK51xx", 11),
              "<Channel Name=\"Terminal\"><Type>Orx::CBeckhoffAnalogInChannel</Type><Device>Coupler</Device>"
              "<ChannelNo>2</ChannelNo><Data Startbit=\"8\" Type=\"u8\"/></Channel>");
    // Set only after the configuration is up, so the new value has to travel from the coupler to
    // the channel; hence the wait below instead of a direct comparison.
    ASSERT_TRUE(ParloTest::setLocalValue(coupler, 0x2A00, 1, 0x0A0B0C0D0Eull));
    auto* channel = dynamic_cast<CBeckhoffAnalogInChannel*>(
        Orx::CEnvironment::getInstance()->ioChannelRegistry().get("Terminal").get());
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(OrxTest::waitFor([&] { return channel->readInput() == 13.0; }));
}
