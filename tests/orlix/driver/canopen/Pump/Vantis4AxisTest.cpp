// The fourth-generation pump axis against its EPOS4 twin: connect order and
// configuration word, the drive's monitoring switch, the output multiplex of
// both revisions, the encoder check, the cap on connected, and the guards.
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Pump/Vantis4Axis.h"
#include "orlix/driver/canopen/Pump/Vantis4DigOut.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/Environment.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "parlo/driver/ds402/Epos4Drive.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/parlo/Vantis4TestDrive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

// Runs the axis on an EPOS4 drive object whose counterpart is a test twin. Checks can thus look at
// the twin's object entries as well as at the values that reached the fake I/O devices.
class Vantis4AxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Orx::CEnvironment::getInstance()->shutdown();
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        // Bit 0 starts set, so the 0x0002 expected after connect proves that connecting cleared it
        // and left bit 1 alone.
        twin.setValue<std::uint16_t>(0x3141, 2, 0x0003);
    }
    void TearDown() override
    {
        // The axis listens to the environment's connected signal, so it goes before the
        // environment is shut down.
        axis.reset();
        Orx::CEnvironment::getInstance()->shutdown();
    }

    // The configuration word must be in the twin before connectToDevice, which reads it to pick
    // the revision. A maxKn below the default limit of 0.48 brings the cap into play.
    Orx::CVantis4Axis& connect(std::uint32_t word, double maxKn = 0.8)
    {
        twin.setValue<std::uint32_t>(0x210C, 3, word);
        const boost::property_tree::ptree keys = OrxTest::parseXml(
            "<Device Name=\"Pump4\"><ForceLimitOutput Max_kN=\"" + std::to_string(maxKn)
            + "\" Channel=\"P4Limit\"/><ForceSensor Channel=\"P4Force\"/><SafetyStopInput Channel=\"P4Safety\"/>"
              "<EmergencyStopInput Channel=\"P4Emergency\"/><LedOutput Channel=\"P4Led\"/></Device>")
                                                     .get_child("Device");
        axis = std::make_unique<Orx::CVantis4Axis>(drive, keys);
        axis->setProperties(keys);
        axis->connectToDevice();
        return *axis;
    }

    // The interface is found by the device name with DigitalOut appended, so the lookup depends on
    // the name Pump4 in the XML above.
    Orx::IDigitalOutInterface* outputs() { return Orx::IDigitalOutInterface::NameServer.lookup("Pump4DigitalOut"); }

    ParloTest::CDriveBench<Zub::Epos4::CEpos4Drive, ParloTest::CVantis4TestDrive> bench;
    ParloTest::CVantis4TestDrive& twin = bench.twin();
    Zub::Epos4::CEpos4Drive* drive = nullptr;
    OrxTest::CFakeAnalogOutDevice ao{"P4AO"};
    OrxTest::CFakeAnalogInDevice ai{"P4AI"};
    OrxTest::CFakeDigitalInDevice di{"P4DI"};
    OrxTest::CFakeDigitalOutDevice dout{"P4DO"};
    Orx::CAnalogOutChannel limit{"P4Limit", &ao, 0};
    Orx::CAnalogInChannel force{"P4Force", &ai, 0};
    Orx::CDigitalInChannel safety{"P4Safety", &di, 0, false};
    Orx::CDigitalInChannel emergency{"P4Emergency", &di, 1, false};
    Orx::CDigitalOutChannel led{"P4Led", &dout, 0, false};
    // Declared last and therefore destroyed first, while the channels and the bench it was
    // connected to still exist.
    std::unique_ptr<Orx::CVantis4Axis> axis;
};

TEST_F(Vantis4AxisTest, ConnectReadsTheWordBindsTheChannelsAndSwitchesTheDrive)
{
    // A default bitfield reports revision 0, so the 1 below must come from the word 0x401.
    EXPECT_EQ(0, Orx::CVantis4CfgBitfield().revision());
    Orx::CVantis4Axis& pump = connect(0x401);
    EXPECT_EQ(1, pump.deviceConfig().revision());
    EXPECT_EQ(1, pump.deviceConfig().productType());
    EXPECT_TRUE(dout.isOn(0));
    EXPECT_DOUBLE_EQ(0.48, ao.output(0));
    EXPECT_EQ(0x0002, twin.value<std::uint16_t>(0x3141, 2));
    // Switching off sets bit 0 of 3141h:2 again and raises the analog threshold by 0.1, from 0.48
    // to 0.58, which is still below the maximum of 0.8.
    pump.enableForceMonitoring(false);
    EXPECT_EQ(0x0003, twin.value<std::uint16_t>(0x3141, 2));
    EXPECT_DOUBLE_EQ(0.58, ao.output(0));
    // A fraction such as 0.5 switches monitoring on, so the value is not cut to an integer first.
    pump.setDeviceProperty(0, 0.5);
    EXPECT_TRUE(pump.isForceMonitoringEnabled());
    EXPECT_EQ(0x0002, twin.value<std::uint16_t>(0x3141, 2));
    EXPECT_THROW(pump.deviceProperty(0), Orx::CPropertyException);
}

// In revision 0, bits 1 to 4 form a number n from 0 to 15 and the output is 4000 - 500 * n. 0x02
// gives n = 1 and 3500; 0x1E gives n = 15 and -3500.
TEST_F(Vantis4AxisTest, Revision0MultiplexesBits1To4OntoTheAnalogOutput)
{
    connect(0x400);
    // Set after connect, so the axis's shadow of the outputs does not know this bit.
    twin.setValue<std::uint32_t>(0x60FE, 1, 0x100);
    outputs()->writeOutputs(0x1E, 0);
    EXPECT_EQ(4000, twin.value<std::int32_t>(0x3182, 1));
    outputs()->writeOutputs(0x1E, 0x02);
    EXPECT_EQ(3500, twin.value<std::int32_t>(0x3182, 1));
    outputs()->writeOutputs(0x1E, 0x1E);
    EXPECT_EQ(-3500, twin.value<std::int32_t>(0x3182, 1));
    // Only the analog output moved; a mask without bits 1-4 writes 60FEh only.
    EXPECT_EQ(0x100u, twin.value<std::uint32_t>(0x60FE, 1));
    // The whole shadow is written: bit 0 joins bits 1 to 4 from the previous call, 0x01 | 0x1E =
    // 0x1F. The 0x100 placed in the twin behind the shadow's back is overwritten.
    outputs()->writeOutputs(0x01, 0x01);
    EXPECT_EQ(0x1Fu, twin.value<std::uint32_t>(0x60FE, 1));
    EXPECT_EQ(-3500, twin.value<std::int32_t>(0x3182, 1));
    EXPECT_EQ(0x1Eu, Orx::CVantis4DigOut::multiplexBitsRev0(-3500));
}

// In revision 1, bit 4 adds 500, bit 3 adds 1000 and bit 2 adds 2000. Bit 1 has no share in the
// voltage, so 0x02 yields 0.
TEST_F(Vantis4AxisTest, Revision1CodesAndReadBack)
{
    connect(0x401);
    outputs()->writeOutputs(0x1E, 0x10);
    EXPECT_EQ(500, twin.value<std::int32_t>(0x3182, 1));
    // The mask covers bits 1 to 4, so bit 4 from the previous write is cleared and the result is
    // 2000, not 2500.
    outputs()->writeOutputs(0x1E, 0x04);
    EXPECT_EQ(2000, twin.value<std::int32_t>(0x3182, 1));
    outputs()->writeOutputs(0x1E, 0x02);
    EXPECT_EQ(0, twin.value<std::int32_t>(0x3182, 1));
    EXPECT_EQ(0u, Orx::CVantis4DigOut::multiplexBitsRev1(0));
    // A reading between two steps still decodes: 1740 is taken as 1500, which is 500 + 1000, bits
    // 4 and 3.
    EXPECT_EQ(0x18u, Orx::CVantis4DigOut::multiplexBitsRev1(1740));
    // Indexed by n, whose lowest digit is bit 2. For n = 5 the word is 0x14, and 500 + 2000 gives
    // 2500.
    const int codes[8] = {0, 2000, 1000, 3000, 500, 2500, 1500, 3500};
    for (std::uint32_t n = 0; n < 8; ++n)
    {
        // Bits 4, 3, 2 as the code's three digits.
        const std::uint32_t word = ((n >> 2) & 1) << 4 | ((n >> 1) & 1) << 3 | (n & 1) << 2;
        EXPECT_EQ(codes[n], Orx::CVantis4DigOut::multiplexVoltageRev1(word)) << n;
    }
}

TEST_F(Vantis4AxisTest, TheShadowIsReadFromBothObjectsAtConnect)
{
    // Both values must be there before connect. 1740 decodes to 0x18, and 0x101 | 0x18 gives
    // 0x119. The second read shows that reading leaves the shadow unchanged.
    twin.setValue<std::uint32_t>(0x60FE, 1, 0x101);
    twin.setValue<std::int32_t>(0x3182, 1, 1740);
    connect(0x401);
    EXPECT_EQ(0x119u, outputs()->readOutputs());
    EXPECT_EQ(0x119u, outputs()->readOutputs());
}

TEST_F(Vantis4AxisTest, AbsoluteEncoderCheck)
{
    Orx::CVantis4Axis& pump = connect(0x401);
    twin.setValue<std::uint16_t>(0x3012, 6, 2);
    EXPECT_FALSE(pump.hasAbsolutEncoderError());
    twin.setValue<std::uint16_t>(0x3012, 6, 1);
    EXPECT_TRUE(pump.hasAbsolutEncoderError());
    // Above 3 the bits are read again a second later.
    twin.setValue<std::uint16_t>(0x3012, 6, 6);
    // A steady clock is used because a change of the system time must not shorten or stretch the
    // measured wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pump.hasAbsolutEncoderError());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(Vantis4AxisTest, TheOutputIsCappedWhenTheEnvironmentHasConnected)
{
    // The maximum of 0.3 lies below the default limit of 0.48. Connecting the axis still writes
    // 0.48; the cut to 0.3 comes with the environment's signal and changes only the output, not
    // the stored limit.
    Orx::CVantis4Axis& pump = connect(0x401, 0.3);
    EXPECT_DOUBLE_EQ(0.48, ao.output(0));
    // The first call returns the signal, the second pair of parentheses raises it.
    Orx::CEnvironment::getInstance()->connected()();
    EXPECT_DOUBLE_EQ(0.3, ao.output(0));
    EXPECT_DOUBLE_EQ(0.48, pump.forceLimit());
    // A destroyed axis no longer listens.
    axis.reset();
    // There is nothing to compare here: the test passes if raising the signal does not reach the
    // destroyed axis.
    Orx::CEnvironment::getInstance()->connected()();
}

TEST_F(Vantis4AxisTest, MovesInThePositiveDirectionAreRefusedWhileMonitoringIsOff)
{
    Orx::CVantis4Axis& pump = connect(0x401);
    pump.enableForceMonitoring(false);
    // Drops what connecting and switching off wrote, so that entries found below could only stem
    // from the refused moves.
    twin.clearJournal();
    EXPECT_THROW(pump.moveDistance(1.0, 1.0), std::runtime_error);
    EXPECT_THROW(pump.moveWithVelocity(1.0), std::runtime_error);
    // Target position, target velocity and controlword: the guard has to throw before the first of
    // them is written, or the drive could start despite the exception.
    EXPECT_TRUE(twin.journal({0x607A, 0x60FF, 0x6040}).empty());
}

} // namespace
