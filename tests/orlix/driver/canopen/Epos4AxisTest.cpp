// The EPOS4 axis against the EPOS4 twin: its four I/O devices (two for a
// derived axis), the analog output rounding, and channel events from PDO
// changes of the analog and digital inputs.
#include "orlix/common/Exceptions.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/canopen/Axis/Epos4Axis.h"
#include "orlix/driver/canopen/Axis/Epos4Axis_p.h"
#include "parlo/driver/ds402/Epos4Drive.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/parlo/EposTestDrive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

class Epos4AxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = &bench.bringUp({{0x6041, 0}, {0x3160, 2}, {0x60FD, 0}});
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
    }

    ParloTest::CDriveBench<Zub::Epos4::CEpos4Drive, ParloTest::CEpos4TestDrive> bench;
    ParloTest::CEpos4TestDrive& twin = bench.twin();
    Zub::Epos4::CEpos4Drive* drive = nullptr;
};

TEST_F(Epos4AxisTest, AnalogOutputsRoundAndInputsCheckTheirChannel)
{
    Orx::CEpos4Axis axis(drive, "E4");
    Orx::IAnalogOutInterface* out = Orx::IAnalogOutInterface::NameServer.lookup("E4AnalogOut");
    Orx::IAnalogInInterface* in = Orx::IAnalogInInterface::NameServer.lookup("E4AnalogIn");
    EXPECT_NO_THROW(Orx::IDigitalInInterface::NameServer.lookup("E4DigitalIn"));
    EXPECT_NO_THROW(Orx::IDigitalOutInterface::NameServer.lookup("E4DigitalOut"));
    out->writeOutput(0, 2499.5);
    EXPECT_EQ(2500, twin.value<std::int32_t>(0x3182, 1));
    out->writeOutput(1, -2499.5);
    EXPECT_EQ(-2500, twin.value<std::int32_t>(0x3182, 2));
    EXPECT_DOUBLE_EQ(-2500.0, out->readOutput(1));
    twin.clearJournal();
    EXPECT_THROW(out->writeOutput(0, std::nan("")), Orx::COutOfRangeException);
    EXPECT_THROW(out->writeOutput(0, 1e12), Orx::COutOfRangeException);
    EXPECT_TRUE(twin.journal({0x3182}).empty());
    // Output channels go to the drive unchecked: sub-index 6 does not exist.
    EXPECT_THROW(out->readOutput(5), Orx::CDeviceAccessException);
    twin.setValue<std::int16_t>(0x3160, 1, -12);
    EXPECT_DOUBLE_EQ(-12.0, in->readInput(0));
    EXPECT_THROW(in->readInput(2), std::range_error);
}

TEST_F(Epos4AxisTest, PdoChangesBecomeChannelEvents)
{
    // The recorders outlive the axis that calls them.
    ParloTest::CEventRecorder analog1;
    ParloTest::CEventRecorder digital0;
    ParloTest::CEventRecorder digital2;
    Orx::CEpos4Axis axis(drive, "E4");
    Orx::IAnalogInInterface* in = Orx::IAnalogInInterface::NameServer.lookup("E4AnalogIn");
    Orx::IDigitalInInterface* digital = Orx::IDigitalInInterface::NameServer.lookup("E4DigitalIn");
    in->setChannelEventListener(1, &analog1);
    digital->setChannelEventListener(0, &digital0);
    digital->setChannelEventListener(2, &digital2);
    twin.setValue<std::int16_t>(0x3160, 2, 77);
    EXPECT_TRUE(analog1.waitFor(1));
    twin.setValue<std::uint32_t>(0x60FD, 0, 5);
    EXPECT_TRUE(digital0.waitFor(1));
    EXPECT_TRUE(digital2.waitFor(1));
    // A status-word change is nothing of the I/O's.
    bench.setState(ParloTest::CDs402TestDrive::OPERATION_ENABLED);
    EXPECT_EQ(1u, analog1.events().size());
}

// A derived axis that passes its own part makes its digital devices itself.
class CDerivedEpos4Axis : public Orx::CEpos4Axis
{
public:
    CDerivedEpos4Axis(Zub::Epos4::CEpos4Drive* drive, const std::string& name)
        : Orx::CEpos4Axis(drive, name, new Orx::CEpos4AxisPrivate(this))
    {
    }
};

TEST_F(Epos4AxisTest, ADerivedAxisGetsOnlyTheAnalogDevicesAndSkipsDigitalChanges)
{
    ParloTest::CEventRecorder analog1;
    {
        CDerivedEpos4Axis axis(drive, "D4");
        EXPECT_NO_THROW(Orx::IAnalogInInterface::NameServer.lookup("D4AnalogIn"));
        EXPECT_NO_THROW(Orx::IAnalogOutInterface::NameServer.lookup("D4AnalogOut"));
        EXPECT_THROW(Orx::IDigitalInInterface::NameServer.lookup("D4DigitalIn"), Orx::CConfigurationException);
        // The change reaches a part without digital input device: skipped.
        twin.setValue<std::uint32_t>(0x60FD, 0, 9);
        Orx::IAnalogInInterface::NameServer.lookup("D4AnalogIn")->setChannelEventListener(1, &analog1);
        twin.setValue<std::int16_t>(0x3160, 2, 3);
        EXPECT_TRUE(analog1.waitFor(1));
    }
    // Gone: later changes reach nobody.
    twin.setValue<std::int16_t>(0x3160, 2, 4);
    twin.setValue<std::uint32_t>(0x60FD, 0, 1);
}

} // namespace
