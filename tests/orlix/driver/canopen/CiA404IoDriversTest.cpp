// The CiA 404 analog I/O and digital output drivers on local CiA 404 twins:
// integer values in tenths in and hundredths out, REAL32 values as they are,
// the status byte, calibration, the on/off object and its absence, the
// digital output image, and calls before connect.
#include "orlix/common/Exceptions.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS404.h"
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS404.h"
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS404.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"
#include "tests/orlix/driver/canopen/ProcessIoNetwork.h"
#include "tests/support/parlo/DS404TestTwin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace CiA404IoDriversTests {

using OrxTest::messageOf;
using ParloTest::CDS404TestTwin;
using ParloTest::localValue;
using ParloTest::setLocalValue;
using ProcessIoTest::CChannelRecorder;

namespace {

using Events = std::vector<std::pair<unsigned short, int>>;

// The same constant goes to addNode and to deviceXml in a test; if the two differ, the configured
// driver looks for a node that no twin answers for.
constexpr unsigned char INPUTS = 7, OUTPUTS = 8, PLAIN_OUTPUTS = 9, BEAGLE = 10;

// memcpy takes the bit pattern without breaking the aliasing rules. The twin's dictionary takes a
// REAL32 as its 32 bits, so 12.5f goes in as 0x41480000.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class CiA404IoDriversTest : public ProcessIoTest::ProcessIoNetworkTest
{
protected:
    // Static, so that the lambdas without captures given to waitFor and codeOf can call it.
    static Orx::CAnalogInCANopenDS404* ai(const std::string& name = "AI")
    {
        return device<Orx::CAnalogInCANopenDS404>(name);
    }
    static Orx::CAnalogOutCANopenDS404* ao(const std::string& name = "AO")
    {
        return device<Orx::CAnalogOutCANopenDS404>(name);
    }
};

// Gives 0 when nothing is thrown, so a missing refusal shows up as a wrong code. Exceptions of
// other types pass through and fail the test.
int codeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Orx::CDeviceAccessException& e) {
        return static_cast<int>(e.getErrorCode());
    }
    return 0;
}

} // namespace

TEST_F(CiA404IoDriversTest, IntegerInputsReadInTenthsRealInputsAsTheyAre)
{
    CDS404TestTwin& integers = addNode<CDS404TestTwin>(INPUTS);
    CDS404TestTwin& reals = addNode<CDS404TestTwin>(BEAGLE);
    configure(deviceXml("AI", "Orx::CAnalogInCANopenDS404", "Zub::CSysTecIOX4_8AI", INPUTS) +
              deviceXml("RealAI", "Orx::CAnalogInCANopenDS404", "Zub::CBeagleboneBlackController", BEAGLE));
    ASSERT_NE(ai(), nullptr);
    EXPECT_EQ(8, ai()->getNoOfChannels());
    // Sub-indices count from 1 and driver channels from 0, so sub-index 1 is channel 0. The raw
    // 1234 has to come out as 1234 / 10 = 123.4, and the test polls because the new value need not
    // be there at once.
    ASSERT_TRUE(setLocalValue(integers, 0x7130, 1, 1234));
    EXPECT_TRUE(OrxTest::waitFor([] { return ai()->readInput(0) == 123.4; }));
    // 0xA5 has its top bit set: taken as a signed byte it would read as -91 instead of 165.
    ASSERT_TRUE(setLocalValue(integers, 0x6150, 2, 0xA5));
    EXPECT_TRUE(OrxTest::waitFor([] { return ai()->readStatus(1) == 0xA5u; })) << "the status byte as 0 to 255";
    // With eight channels the last valid index is 7, so 8 is the first one refused.
    EXPECT_EQ(22, codeOf([] { ai()->readInput(8); }));

    // Channel 2 writes sub-index 3. The value is text sent low byte first: 0x63 is 'c', 0x61 'a',
    // 0x6C 'l' and 0x69 'i'.
    ai()->startCalibration(2);
    EXPECT_EQ(0x696C6163u, localValue(integers, 0x6111, 3)) << "\"cali\"";

    // 12.5 has an exact binary form, so == is fine here, and it must arrive without the division
    // by ten that the integer inputs get.
    ASSERT_TRUE(setLocalValue(reals, 0x6130, 1, bitsOf(12.5f)));
    EXPECT_TRUE(OrxTest::waitFor([] { return ai("RealAI")->readInput(0) == 12.5; }));
}

TEST_F(CiA404IoDriversTest, AnInputChangeReachesItsChannelListener)
{
    CDS404TestTwin& integers = addNode<CDS404TestTwin>(INPUTS);
    configure(deviceXml("AI", "Orx::CAnalogInCANopenDS404", "Zub::CSysTecIOX4_8AI", INPUTS));
    // The recorder listens before the value changes, so the event cannot slip by unseen.
    CChannelRecorder channels(*ai(), 8);
    startNodes({&integers});
    ASSERT_TRUE(setLocalValue(integers, 0x7130, 3, 77));
    // The pair (2, 1) is channel 2, fed by sub-index 3, with event value 1. The list is searched
    // rather than compared whole, so events of other channels do not disturb the test.
    ASSERT_TRUE(OrxTest::waitFor([&] {
        for (const auto& event : channels.events())
            if (event == std::make_pair<unsigned short, int>(2, 1))
                return true;
        return false;
    }));
}

TEST_F(CiA404IoDriversTest, IntegerOutputsAreSentInHundredthsAndReadBackUnscaled)
{
    CDS404TestTwin& node = addNode<CDS404TestTwin>(OUTPUTS);
    configure(deviceXml("AO", "Orx::CAnalogOutCANopenDS404", "Zub::CSysTecIOX6_8AO", OUTPUTS));
    // 12.345 x 100 = 1234.5, cut to 1234. readOutput then gives that raw 1234 and not 12.34, so a
    // value read back must not be passed to writeOutput again without dividing it by 100.
    ao()->writeOutput(0, 12.345);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x7300, 1) == 1234; }));
    EXPECT_EQ(1234.0, ao()->readOutput(0));
    // Channel 257 is 256 + 1 and lands on channel 1, sub-index 2: the channel number wraps at 256.
    // The value is -0.019 x 100 = -1.9, cut to -1, which is 0xFFFF in 16 bits.
    ao()->writeOutput(257, -0.019);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x7300, 2) == 0xFFFF; })) << "-1: cut toward zero";
    // 3e7 x 100 = 3e9 lies above 2147483647, the largest signed 32-bit integer. NaN needs its own
    // refusal, since each ordered comparison with it is false. After both refusals channel 0 still
    // holds 1234.
    EXPECT_THROW(ao()->writeOutput(0, 3e7), Orx::COutOfRangeException) << "beyond the device's integer";
    EXPECT_THROW(ao()->writeOutput(0, std::nan("")), Orx::COutOfRangeException);
    EXPECT_EQ(1234.0, ao()->readOutput(0)) << "nothing was sent";

    ao()->writeOn(1, true);
    EXPECT_EQ(1u, localValue(node, 0x6312, 2));
    EXPECT_TRUE(ao()->isOn(1));
    ao()->writeOn(1, false);
    EXPECT_FALSE(ao()->isOn(1));
    EXPECT_TRUE(ao()->isOnOffSupported());
}

TEST_F(CiA404IoDriversTest, WithoutTheOnOffObjectSwitchingStopsForGood)
{
    // The second argument false gives a twin without object 0x6312.
    addNode<CDS404TestTwin>(PLAIN_OUTPUTS, false);
    configure(deviceXml("AO", "Orx::CAnalogOutCANopenDS404", "Zub::CSysTecIOX6_8AO", PLAIN_OUTPUTS));
    EXPECT_NO_THROW(ao()->writeOn(0, true)) << "the node answers that 6312h does not exist";
    EXPECT_FALSE(ao()->isOnOffSupported());
    // The first writeOn had to ask the node and so caused traffic; clearing the recorder leaves
    // only what the second call sends.
    network.recorder().clear();
    ao()->writeOn(0, false);
    // Although false was just requested, an output that cannot be switched counts as on.
    EXPECT_TRUE(ao()->isOn(0));
    // 0x600 plus the node id is the identifier of SDO requests to that node, here 0x609.
    EXPECT_EQ(0u, network.recorder().framesWithId(0x600u + PLAIN_OUTPUTS).size()) << "no traffic any more";
}

TEST_F(CiA404IoDriversTest, DigitalOutputsKeepTheirImageAndReportChanges)
{
    CDS404TestTwin& node = addNode<CDS404TestTwin>(BEAGLE);
    // No device is configured, so the test builds the node and the driver by hand and can call the
    // driver before it is connected.
    configure("");
    Orx::CParloCANopenBus* bus = CANopenTest::CCANopenNetwork::bus("CAN1");
    boost::property_tree::ptree element;
    element.put("NodeId", BEAGLE);
    auto* measuring = dynamic_cast<Zub::CDS404MeasurementDevice*>(
        bus->createCANopenDevice("Zub::CBeagleboneBlackController", element)->logicalDeviceAt(0));
    ASSERT_NE(measuring, nullptr);
    Orx::CDigitalOutCANopenDS404 outputs("DO", measuring);
    EXPECT_EQ(515, codeOf([&] { outputs.readOutputs(); }));
    // The order matters: the driver joins the bus, the bus connects, and only then can
    // connectToDevice reach the node.
    bus->addDevice(&outputs);
    bus->connect();
    outputs.connectToDevice();
    EXPECT_EQ(2, outputs.getNoOfChannels());

    // The twin gets its value before the first read, because the driver loads its image once and
    // works on that copy afterwards.
    ASSERT_TRUE(setLocalValue(node, 0x6200, 1, 0x01));
    CChannelRecorder channels(outputs, 2);
    EXPECT_EQ(0x01u, outputs.readOutputs());
    // The image goes from 0x01 to 0x02, so bit 0 falls and bit 1 rises. Both channels changed, and
    // each reports one event.
    outputs.writeOutputs(0x03, 0x02);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x6200, 1) == 0x02; }));
    EXPECT_EQ((Events{{0, 2}, {1, 2}}), channels.events());
    outputs.writeOutputs(0, 0xFF);
    EXPECT_EQ(0x02u, outputs.readOutputs()) << "an empty mask sends nothing";
    EXPECT_EQ(1u, uploads(BEAGLE, 0x6200, 1, 1)) << "the image is read once";
    // The driver lives on the stack and the bus was given its address, so it has to leave the bus
    // before the scope ends.
    bus->removeDevice(&outputs);
}

TEST_F(CiA404IoDriversTest, InputCallsBeforeConnectAndNodesWithoutTheBlockAreRefused)
{
    addNode<CDS404TestTwin>(OUTPUTS);
    configure(deviceXml("AO", "Orx::CAnalogOutCANopenDS404", "Zub::CSysTecIOX6_8AO", OUTPUTS));
    // The analog output node is borrowed on purpose: it has neither an analog input nor a digital
    // output block, so connectToDevice of both drivers must refuse it.
    auto* measuring = dynamic_cast<Zub::CDS404MeasurementDevice*>(ao()->getCANopenDevice());
    Orx::CAnalogInCANopenDS404 input("NoAI", measuring);
    EXPECT_EQ("Device NoAI is not connected or has no analog input functionality.",
              messageOf<Orx::CDeviceAccessException>([&] { input.readInput(0); }));
    EXPECT_EQ("Device NoAI has no analog input functionality. m_pCANopenDevice->getFunctionBlockAnalogIn()  "
              "returned 0 reference",
              messageOf<Orx::CDeviceAccessException>([&] { input.connectToDevice(); }));
    Orx::CDigitalOutCANopenDS404 outputs("NoDO", measuring);
    EXPECT_EQ("Device NoDO is not connected or has no digital output functionality. "
              "m_pCANopenDevice->getFunctionBlockDigitalOut() returned invalid reference",
              messageOf<Orx::CDeviceAccessException>([&] { outputs.connectToDevice(); }));
}

} // namespace CiA404IoDriversTests
