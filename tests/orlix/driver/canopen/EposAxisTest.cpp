// The EPOS axis against the EPOS drive twin: geometry and units read from
// the drive, the brake and its channel check, the enable input, the drive's
// I/O devices with their events from PDOs, and the position marker.
#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/canopen/Axis/EposAxis.h"
#include "orlix/driver/canopen/Axis/EposAxisPositionMarker.h"
#include "orlix/driver/canopen/Axis/EposAxis_p.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/EposHomingMode.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/parlo/EposTestDrive.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace EposAxisTests {

namespace {

using ParloTest::CDs402TestDrive;

// Opens the private part to the tests, which compare what connectToDevice stored there with what
// the twin held.
class CTestEposAxis : public Orx::CEposAxis
{
public:
    using Orx::CEposAxis::CEposAxis;
    using Orx::CEposAxis::d_func;
};

class EposAxisTest : public ::testing::Test
{
protected:
    // The axis is left without properties and unconnected. A test first sets the twin's objects,
    // then calls configure and then connectToDevice, because connecting reads those objects.
    void SetUp() override
    {
        // The digital input state and the second analog input are among the objects listed here,
        // since later tests change them in the twin and wait for the axis to notice.
        drive = &bench.bringUp({{0x6041, 0}, {0x2071, 1}, {0x207C, 2}});
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        twin.setValue<signed char>(0x6060, 0, 1);
        twin.setValue<signed char>(0x6061, 0, 1);
        axis = std::make_unique<CTestEposAxis>(drive, "Epos");
    }
    void TearDown() override { axis.reset(); }

    // Parses the keys as XML inside a Device element and hands over that element's content, as
    // setProperties expects the keys at the top level. An empty text gives an empty tree, hence
    // the defaults.
    void configure(const std::string& extra)
    {
        boost::property_tree::ptree keys = OrxTest::parseXml("<Device>" + extra + "</Device>").get_child("Device");
        axis->setProperties(keys);
    }

    ParloTest::CDriveBench<Zub::Epos::CEposDrive, ParloTest::CEposTestDrive> bench;
    ParloTest::CEposTestDrive& twin = bench.twin();
    Zub::Epos::CEposDrive* drive = nullptr;
    std::unique_ptr<CTestEposAxis> axis;
};

// The encoder's 512 is counted fourfold, 2048 a motor turn, and the gear 3/2 makes it 3072 a turn
// of the output. The same gear turns 1000 revolutions per metre into 1500. The velocity notation
// -3 means thousandths, a divider of 1000, and with the gear 1500 units per rpm. The largest
// position is 10100 less the home offset of 100, which is 10000.
TEST_F(EposAxisTest, GeometryAndUnitsComeFromTheDrive)
{
    twin.setValue<std::int32_t>(0x607C, 0, 100);
    twin.setValue<std::uint32_t>(0x607F, 0, 5000);
    twin.setValue<std::uint32_t>(0x200C, 2, 10100);
    twin.setValue<std::uint32_t>(0x2210, 1, 512);
    twin.setValue<std::uint32_t>(0x200C, 3, 3);
    twin.setValue<std::uint32_t>(0x200C, 4, 2);
    twin.setValue<signed char>(0x608B, 0, -3);
    twin.setValue<signed char>(0x608D, 0, 0);
    // The method the drive held when its homing mode was set up.
    drive->homingMode()->setDefaultHomingMethod(18);
    configure("<ReadAxisConfigFromDevice>true</ReadAxisConfigFromDevice>");
    axis->connectToDevice();
    const Orx::CEposAxisPrivate* p = axis->d_func();
    EXPECT_EQ(3072u, axis->getEncoderResolution() * 3 / 2);
    EXPECT_DOUBLE_EQ(3072.0, axis->siUnits()->devPosUnitsPerRevolution());
    EXPECT_DOUBLE_EQ(1500.0, axis->revolutionsPerMeter());
    EXPECT_EQ(1000, p->revolutionDivider);
    EXPECT_DOUBLE_EQ(1500.0, axis->siUnits()->devVelocityUnitsPerRPM());
    EXPECT_EQ(10000, p->maxPosition);
    EXPECT_EQ(5000u, p->maxVelocity);
    EXPECT_EQ(100, p->savedHomeOffset);
    // The drive's default homing method 18 inverts the polarity.
    EXPECT_EQ(-1, p->polarity);
}

TEST_F(EposAxisTest, AZeroGearIsRefusedWithItsText)
{
    twin.setValue<std::uint32_t>(0x2210, 1, 512);
    twin.setValue<std::uint32_t>(0x200C, 3, 3);
    // Only the denominator is zero here. It must be refused before it is used in a division.
    twin.setValue<std::uint32_t>(0x200C, 4, 0);
    configure("<ReadAxisConfigFromDevice>true</ReadAxisConfigFromDevice>");
    OrxTest::CLogCapture log("ExceptionLogger");
    try {
        axis->connectToDevice();
        // Reached only if nothing was thrown. A try block is used because error code and text are
        // both checked on the same exception.
        FAIL() << "gear 3/0";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(515u, e.getErrorCode());
        EXPECT_STREQ("Invalid gear denominator of value 0 read from device", e.what());
    }
    EXPECT_EQ(1, log.count("Exception CDeviceAccessException thrown: Invalid gear denominator of value 0 read from device"));
    EXPECT_EQ(2048u, axis->getEncoderResolution());
}

TEST_F(EposAxisTest, TheBrakeFollowsEnableAndDisable)
{
    // Channel 15 is the highest one allowed and shows up as bit 15, 0x8000, of the output word.
    configure(R"(<Brake DigitalOutChannel="15" Inverted="true"/>)");
    axis->connectToDevice();
    // The drive starts below the enabled state, so enable has to take it all the way up and
    // release the brake itself.
    ASSERT_TRUE(bench.setState(CDs402TestDrive::SWITCH_ON_DISABLED));
    axis->enable();
    EXPECT_TRUE(axis->isEnabled());
    // Inverted: released means the output is on.
    EXPECT_EQ(0x8000, twin.value<std::uint16_t>(0x2078, 1));
    axis->disable();
    EXPECT_EQ(0x0000, twin.value<std::uint16_t>(0x2078, 1));
}

// The results show the order inside connectToDevice: the input function mask 0x0003 is already
// stored when the channel is refused, whereas the inversion and the minimum velocity 7 come after
// the check and keep their defaults.
TEST_F(EposAxisTest, ABrakeChannelAbove15IsRefusedAfterThePartialConnect)
{
    twin.setValue<std::uint16_t>(0x2071, 2, 0x0003);
    configure(R"(<Brake DigitalOutChannel="16" Inverted="true"/><MinimumAbsoluteVelocity>7</MinimumAbsoluteVelocity>)");
    EXPECT_EQ("BrakeOutputChannel 16 out of range.Maximum channel number is 15.",
              OrxTest::messageOf<Orx::CConfigurationException>([&] { axis->connectToDevice(); }));
    EXPECT_EQ(0x0003, axis->d_func()->digitalInputFunctionMask);
    EXPECT_FALSE(axis->d_func()->brakeOutputInverted);
    EXPECT_EQ(0u, axis->d_func()->minAbsoluteVelocity);
    // No brake to write to afterwards.
    twin.clearJournal();
    // The refused channel was not kept, so the call returns without writing an output.
    axis->setBrakeOn(true);
    EXPECT_TRUE(twin.journal({0x2078}).empty());
}

TEST_F(EposAxisTest, AnInactiveEnableInputRefusesEnable)
{
    // Bit 4 of the function mask makes the axis watch the enable input. The input state in
    // sub-index 1 must have the same bit set, or enable refuses.
    twin.setValue<std::uint16_t>(0x2071, 2, 0x0010);
    configure("");
    axis->connectToDevice();
    EXPECT_TRUE(axis->isEnableInputMaskEnabled());
    ASSERT_TRUE(bench.setState(CDs402TestDrive::SWITCH_ON_DISABLED));
    twin.setValue<std::uint16_t>(0x2071, 1, 0);
    twin.clearJournal();
    OrxTest::CLogCapture log("ExceptionLogger");
    const std::string text = "Enabling drive is not possible because enable input is not set. Either the emergency "
                             "stop button is still pressed or the safety cover is not present or not closed.";
    try {
        axis->enable();
        FAIL() << "enable input off";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(515u, e.getErrorCode());
        EXPECT_EQ(text, e.what());
    }
    EXPECT_EQ(1, log.count("Exception CDeviceAccessException thrown: " + text));
    // The input is checked before anything else: neither the control word nor an output is
    // written, so the brake stays closed.
    EXPECT_TRUE(twin.journal({0x6040, 0x2078}).empty());
    twin.setValue<std::uint16_t>(0x2071, 1, 0x10);
    // The new input state reaches the axis with a delay, and calling enable at once could still
    // find the old one.
    ASSERT_TRUE(OrxTest::waitFor([&] { return axis->isEnableInputActive(); }));
    axis->enable();
    EXPECT_TRUE(axis->isEnabled());
}

TEST_F(EposAxisTest, TheDrivesIoDevicesAndTheirEvents)
{
    configure("");
    axis->connectToDevice();
    // The devices are registered under the axis name plus a suffix, and the axis returns the same
    // objects.
    Orx::IDigitalInInterface* in = Orx::IDigitalInInterface::NameServer.lookup("EposDigitalIn");
    Orx::IDigitalOutInterface* out = Orx::IDigitalOutInterface::NameServer.lookup("EposDigitalOut");
    Orx::IAnalogInInterface* analog = Orx::IAnalogInInterface::NameServer.lookup("EposAnalogIn");
    EXPECT_EQ(axis->digitalIn(), in);
    EXPECT_EQ(axis->digitalOut(), out);
    EXPECT_EQ(axis->analogIn(), analog);
    EXPECT_EQ(16, in->getNoOfChannels());
    EXPECT_EQ(2, analog->getNoOfChannels());

    ParloTest::CEventRecorder channel0;
    ParloTest::CEventRecorder channel2;
    ParloTest::CEventRecorder analog1;
    in->setChannelEventListener(0, &channel0);
    in->setChannelEventListener(2, &channel2);
    analog->setChannelEventListener(1, &analog1);
    // 5 is binary 101, so channels 0 and 2 change and both recorders get their event.
    twin.setValue<std::uint16_t>(0x2071, 1, 5);
    EXPECT_TRUE(channel0.waitFor(1));
    EXPECT_TRUE(channel2.waitFor(1));
    EXPECT_TRUE(OrxTest::waitFor([&] { return in->isOn(2); }));
    // Input channels beyond the 16 bits read as off and do not throw, even 40, which is more than
    // the width of an int. The outputs below are stricter and throw from channel 16 on.
    EXPECT_FALSE(in->isOn(20));
    EXPECT_FALSE(in->isOn(40));
    // Sub-index 2 is analog channel 1: channels count from 0, sub-indexes from 1.
    twin.setValue<std::int16_t>(0x207C, 2, -300);
    EXPECT_TRUE(analog1.waitFor(1));
    EXPECT_DOUBLE_EQ(-300.0, analog->readInput(1));
    EXPECT_THROW(analog->readInput(2), std::range_error);

    // Before any read the other outputs count as off; bits outside the mask are written.
    twin.setValue<std::uint16_t>(0x2078, 1, 0xF000);
    // The first argument is the mask. The value 3 has bit 1 set, which the mask 1 lacks, and it is
    // written all the same. The twin's 0xF000 is lost because the axis has not read it.
    out->writeOutputs(0x0001, 0x0003);
    EXPECT_EQ(0x0003, twin.value<std::uint16_t>(0x2078, 1));
    EXPECT_THROW(out->isOn(16), std::range_error);
    EXPECT_THROW(out->writeOutput(16, true), std::range_error);
    EXPECT_TRUE(out->isOn(1));

    // The axis goes: the drive calls no listener of it any more.
    axis.reset();
    // Two different values, so that each is a change the drive would report if a listener of the
    // destroyed axis were still registered.
    twin.setValue<std::uint16_t>(0x2071, 1, 0);
    twin.setValue<std::uint16_t>(0x2071, 1, 7);
    EXPECT_THROW(Orx::IDigitalInInterface::NameServer.lookup("EposDigitalIn"), Orx::CConfigurationException);
}

TEST_F(EposAxisTest, ThePositionMarkerReadsTheDrivesCaptures)
{
    configure("<PositionUnitsPerRevolution>1000</PositionUnitsPerRevolution><PositionPolarity>-1</PositionPolarity>");
    Orx::CEposAxisPositionMarker* marker = axis->positionMarker();
    ASSERT_NE(nullptr, marker);
    EXPECT_EQ(3u, marker->getPositionHistorySize());
    // Index 0 is read from sub-index 1, but indexes 1 and 2 from sub-indexes 5 and 6. Three
    // different values show a mix-up.
    twin.setValue<std::int32_t>(0x2074, 1, 1000);
    twin.setValue<std::int32_t>(0x2074, 5, 2000);
    twin.setValue<std::int32_t>(0x2074, 6, 3000);
    // No polarity: device position 1000 is one revolution, 1 mm here.
    EXPECT_DOUBLE_EQ(1.0, marker->readCapturedPosition(0));
    EXPECT_DOUBLE_EQ(2.0, marker->readCapturedPosition(1));
    EXPECT_DOUBLE_EQ(3.0, marker->readCapturedPosition(2));
    EXPECT_DOUBLE_EQ(-1.0, axis->toSiPosition(1000.0));
    try {
        // The history size is 3, so index 3 is the first one outside and is refused with an error
        // code of its own.
        marker->readCapturedPosition(3);
        FAIL() << "index 3";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(513u, e.getErrorCode());
    }
    twin.setValue<std::uint16_t>(0x2074, 4, 2);
    EXPECT_EQ(2, marker->readCounter());
    marker->clearCapturedPositions();
    EXPECT_EQ(0, marker->readCounter());
    // Edge type and mode get different numbers, so swapped sub-indexes would show: the edge type
    // belongs in 2, the mode in 3. The numbers reach the drive unchanged.
    marker->writeEdgeType(static_cast<Orx::IPositionMarker::eEdgeType>(1));
    marker->writeMode(static_cast<Orx::IPositionMarker::eMode>(2));
    EXPECT_EQ(1, marker->readEdgeType());
    EXPECT_EQ(2, marker->readMode());
    EXPECT_EQ(1u, twin.value<std::uint8_t>(0x2074, 2));
    EXPECT_EQ(2u, twin.value<std::uint8_t>(0x2074, 3));
}

} // namespace

} // namespace EposAxisTests
