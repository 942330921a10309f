// The digital I/O of a CiA 402 drive against the twin: names after the axis,
// the output shadow merged with 0 before the first read and with the drive's
// word after it, the channel check, a failed write, and input change events.
#include "orlix/common/Exceptions.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/Axis/DS402DigitalIn.h"
#include "orlix/driver/canopen/Axis/DS402DigitalOut.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using ParloTest::CDs402TestDrive;

class DS402DigitalIOTest : public ::testing::Test
{
protected:
    // The axis needs a drive that is up, and both I/O devices need the axis. The journal is
    // cleared last, so tests see only their own traffic.
    void SetUp() override
    {
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        axis = std::make_unique<Orx::CAxisCANopenDS402>(drive, "Z");
        in = std::make_unique<Orx::CDS402StandardDigitalIn>(axis.get());
        out = std::make_unique<Orx::CDS402StandardDigitalOut>(axis.get());
        twin.clearJournal();
    }
    void TearDown() override
    {
        // Both I/O devices were built on the plain axis pointer, so they go before the axis does.
        in.reset();
        out.reset();
        axis.reset();
    }

    ParloTest::CDriveBench<> bench;
    // Bound to a part of bench, so bench has to stay declared above it.
    CDs402TestDrive& twin = bench.twin();
    Zub::DS402::CDriveDevice* drive = nullptr;
    std::unique_ptr<Orx::CAxisCANopenDS402> axis;
    std::unique_ptr<Orx::CDS402StandardDigitalIn> in;
    std::unique_ptr<Orx::CDS402StandardDigitalOut> out;
};

TEST_F(DS402DigitalIOTest, DevicesAreNamedAfterTheAxisAndAreUnique)
{
    EXPECT_EQ(in.get(), Orx::IDigitalInInterface::NameServer.lookup("ZDigitalIn"));
    EXPECT_EQ(out.get(), Orx::IDigitalOutInterface::NameServer.lookup("ZDigitalOut"));
    EXPECT_EQ(axis.get(), in->device());
    EXPECT_EQ(32, in->getNoOfChannels());
    // A second device on the same axis would get the same name, ZDigitalIn, and is refused.
    EXPECT_THROW(Orx::CDS402StandardDigitalIn second(axis.get()), Orx::CConfigurationException);
}

TEST_F(DS402DigitalIOTest, OutputsMergeWithTheShadowRegister)
{
    // Before the first read, a write merges with 0.
    out->writeOutput(2, true);
    EXPECT_EQ(0x4u, twin.value<std::uint32_t>(0x60FE, 1));
    // Changed behind the driver's back, to show whether the next read asks the drive or the
    // shadow.
    twin.setValue<std::uint32_t>(0x60FE, 1, 0x0000F00C);
    // The shadow is valid now: the drive is not read again.
    EXPECT_EQ(0x4u, out->readOutputs());
}

TEST_F(DS402DigitalIOTest, AReadShadowKeepsTheOtherOutputs)
{
    twin.setValue<std::uint32_t>(0x60FE, 1, 0x0000F00C);
    EXPECT_EQ(0x0000F00Cu, out->readOutputs());
    // (0xF00C without the bits of 0x0F) or 0x03 = 0xF003: the upper outputs come from the shadow
    // that was just read.
    out->writeOutputs(0x0F, 0x03);
    EXPECT_EQ(0x0000F003u, twin.value<std::uint32_t>(0x60FE, 1));
    // The drive's value is ignored from here on. The shadow goes from 0xF003 to 0xF000, then
    // 0xF00C, then 0xF013.
    twin.setValue<std::uint32_t>(0x60FE, 1, 0x0000F00C);
    out->writeOutputs(0x0F, 0x00);
    out->writeOutputs(0x0F, 0x0C);
    // A value bit outside the mask is set all the same.
    out->writeOutputs(0x0F, 0x13);
    EXPECT_EQ(0x0000F013u, twin.value<std::uint32_t>(0x60FE, 1));
    EXPECT_TRUE(out->isOn(4));
    out->writeOutput(31, true);
    EXPECT_EQ(0x8000F013u, twin.value<std::uint32_t>(0x60FE, 1));

    twin.clearJournal();
    OrxTest::CLogCapture log("ExceptionLogger");
    // Valid channels are 0 to 31. The refusal comes before any access, so the journal cleared
    // above stays empty.
    EXPECT_THROW(out->writeOutput(32, true), std::range_error);
    EXPECT_EQ(1, log.count("Exception std::range_error thrown: Digital output channel index 32of drive device out of range"));
    EXPECT_TRUE(twin.journal({0x60FE}).empty());
}

TEST_F(DS402DigitalIOTest, AFailedWriteLeavesTheShadow)
{
    out->writeOutputs(0xFF, 0x21);
    // With the master closed, the next write must fail.
    bench.network.network().master().close();
    EXPECT_THROW(out->writeOutputs(0xFF, 0x42), Orx::CDeviceAccessException);
    // Needs no bus, as it answers from the shadow. That still holds 0x21, since a new value is
    // kept only after a successful write.
    EXPECT_EQ(0x21u, out->readOutputs());
}

TEST_F(DS402DigitalIOTest, InputsAndTheirChangeEvents)
{
    twin.setValue<std::uint32_t>(0x60FD, 0, 0);
    ParloTest::CEventRecorder channel0;
    ParloTest::CEventRecorder channel2;
    in->setChannelEventListener(0, &channel0);
    in->setChannelEventListener(2, &channel2);
    in->notifyInputChanges();
    EXPECT_TRUE(channel0.events().empty());
    // 5 is bits 0 and 2. Reading the inputs does not use up the change: the events come with
    // notifyInputChanges below, and a second call without a new change adds none.
    twin.setValue<std::uint32_t>(0x60FD, 0, 5);
    EXPECT_EQ(5u, in->getInputs());
    EXPECT_TRUE(in->isOn(2));
    EXPECT_FALSE(in->isOn(1));
    EXPECT_TRUE(in->isOn(32)) << "channel numbers wrap at 32";
    in->notifyInputChanges();
    EXPECT_EQ(std::vector<int>{1}, channel0.events());
    EXPECT_EQ(std::vector<int>{1}, channel2.events());
    in->notifyInputChanges();
    EXPECT_EQ(1u, channel0.events().size());
}

} // namespace
