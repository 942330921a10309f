// The Elmo axis against the CiA 402 twin: its analog inputs (2205h) and
// standard digital devices, limit switches, channel events from PDO
// changes, and a gantry slave that leaves the drive alone at connect.
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/canopen/Axis/ElmoAxis.h"
#include "parlo/driver/ds402/ElmoDrive.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/EnvironmentFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Brings up an Elmo drive against the twin for each test; the axes are created in the tests
// themselves.
class ElmoAxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = &bench.bringUp({{0x6041, 0}, {0x2205, 1}, {0x60FD, 0}});
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
    }

    // Must stay declared before twin, whose reference is taken from it during construction.
    ParloTest::CDriveBench<Zub::Elmo::CElmoDrive> bench;
    ParloTest::CDs402TestDrive& twin = bench.twin();
    Zub::Elmo::CElmoDrive* drive = nullptr;
};

TEST_F(ElmoAxisTest, AnalogInputsLimitSwitchesAndEvents)
{
    // The recorders outlive the axis that calls them.
    ParloTest::CEventRecorder analog0;
    ParloTest::CEventRecorder digital1;
    Orx::CElmoAxis axis(drive, "Elmo");
    EXPECT_EQ(drive, axis.elmoCANopenDrive());
    // The axis registers its inputs and outputs under its own name plus a suffix, so "Elmo" yields
    // "ElmoAnalogIn".
    Orx::IAnalogInInterface* in = Orx::IAnalogInInterface::NameServer.lookup("ElmoAnalogIn");
    Orx::IDigitalInInterface* digital = Orx::IDigitalInInterface::NameServer.lookup("ElmoDigitalIn");
    EXPECT_NO_THROW(Orx::IDigitalOutInterface::NameServer.lookup("ElmoDigitalOut"));
    // Channels count from 0 and subindexes from 1, so channel 1 reads subindex 2. Channel 2 is
    // past the last one and throws.
    twin.setValue<std::int16_t>(0x2205, 2, -7);
    EXPECT_DOUBLE_EQ(-7.0, in->readInput(1));
    EXPECT_THROW(in->readInput(2), std::range_error);

    in->setChannelEventListener(0, &analog0);
    digital->setChannelEventListener(1, &digital1);
    twin.setValue<std::int16_t>(0x2205, 1, 100);
    EXPECT_TRUE(analog0.waitFor(1));
    EXPECT_TRUE(OrxTest::waitFor([&] { return in->readInput(0) == 100.0; }));
    // 0x2 sets bit 1 alone. That bit is both digital channel 1 and the positive limit switch,
    // while bit 0, the negative one, stays clear.
    twin.setValue<std::uint32_t>(0x60FD, 0, 0x2);
    EXPECT_TRUE(digital1.waitFor(1));
    EXPECT_TRUE(OrxTest::waitFor([&] { return axis.readLimitSwitchActive(Orx::CElmoAxis::POSITIVE_LIMIT_SWITCH); }));
    EXPECT_FALSE(axis.readLimitSwitchActive(Orx::CElmoAxis::NEGATIVE_LIMIT_SWITCH));
}

TEST_F(ElmoAxisTest, AGantrySlaveSendsNothingAtConnect)
{
    Orx::CElmoAxis slave(drive, "Slave");
    slave.setProperties(OrxTest::parseXml(R"(<Device><Type IsGantrySlave="true">Orx::CElmoAxis</Type></Device>)")
                            .get_child("Device"));
    // Cleared after construction and setProperties, so anything found afterwards was caused by
    // connectToDevice.
    twin.clearJournal();
    bench.network.sent().clear();
    slave.connectToDevice();
    EXPECT_TRUE(twin.journal().empty());
    EXPECT_TRUE(bench.network.sent().frames().empty());

    // The counterpart on the same drive: without the attribute, connecting does write 6060h. This
    // shows that the slave's silence comes from its property.
    Orx::CElmoAxis master(drive, "Master");
    master.setProperties(OrxTest::parseXml("<Device><Type>Orx::CElmoAxis</Type></Device>").get_child("Device"));
    twin.setValue<std::uint32_t>(0x6083, 0, 42);
    master.connectToDevice();
    EXPECT_FALSE(twin.journal({0x6060}).empty());
}

} // namespace
