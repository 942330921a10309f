// The Melvar pump axis against two Elmo twins: the gantry coupling and its
// order, slave chains that lead back to the axis, the inputs with status
// bits 14 and 15, and encoder values without a CiA 406 encoder and through
// the twin of one, in the axis's units.
#include "orlix/driver/canopen/Pump/MelvarAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/SiUnits.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IEncoderInterface.h"
#include "orlix/device/axis/IEncoderInterface_p.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/driver/canopen/Encoder/EncoderCANopenDS406.h"
#include "parlo/driver/ds402/ElmoDrive.h"
#include "parlo/profiles/ds406/EncoderDevice.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/parlo/DS406TestEncoder.h"
#include "tests/support/parlo/Ds402Network.h"
#include "tests/support/parlo/ElmoPumpTestDrive.h"
#include "tests/support/parlo/LocalNodeValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using ParloTest::CDs402TestDrive;

// Adds nothing to its base; it gives the test encoder the private part that the constructor of
// IEncoderInterface takes.
class COtherEncoderPrivate : public Orx::IEncoderInterfacePrivate
{
public:
    explicit COtherEncoderPrivate(Orx::IEncoderInterface* owner) : Orx::IEncoderInterfacePrivate(owner) {}
};

// An encoder of another kind than CiA 406.
class COtherEncoder : public Orx::IEncoderInterface
{
public:
    // The private part receives this while the base class is not yet constructed, so at that point
    // the pointer may be stored but not used for calls. The name is what links the encoder to an
    // axis: no test passes the object itself.
    explicit COtherEncoder(const std::string& name)
        : Orx::IEncoderInterface(name, new COtherEncoderPrivate(this))
    {
    }
    Orx::IDeviceInterface* device() override { return nullptr; }
    // Plausible fixed values, equal to those the CiA 406 test uses, so a refusal by the axis comes
    // from the kind of encoder and not from its numbers.
    double position() override { return 1500.0; }
    double speed() override { return 25.0; }
};

// Builds the configuration node of an axis. The linear encoder is fixed to "MEncoder", so each
// fixture has to supply an encoder of that name before the axis connects.
boost::property_tree::ptree entry(const std::string& name, const std::string& slave)
{
    return OrxTest::parseXml("<Device Name=\"" + name + "\"><GantrySlave>" + slave
                             + "</GantrySlave><LinearEncoder>MEncoder</LinearEncoder></Device>")
        .get_child("Device");
}

// The axis "Melvar" on one Elmo twin, its gantry slave "MSlave" on another;
// the encoder "MEncoder" is the test's.
class CMelvarBench : public ::testing::Test
{
protected:
    // Both drives must be up before the axes are built on them. The ASSERT lines end the setup
    // early on failure, and GoogleTest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        masterDrive = &master.bringUp();
        slaveDrive = &slave.bringUp();
        ASSERT_TRUE(master.ready() && master.operationalReached);
        ASSERT_TRUE(slave.ready() && slave.operationalReached);
        slaveAxis = std::make_unique<Orx::CElmoAxis>(slaveDrive, "MSlave");
        // The slave is given by name and is not coupled yet; gantrySlave() is checked after
        // connectToDevice.
        axis = std::make_unique<Orx::CMelvarAxis>(masterDrive, entry("Melvar", "MSlave"));
        axis->setProperties(entry("Melvar", "MSlave"));
    }
    // The axis goes first, because once connected it refers to the slave axis. Resetting here also
    // ends both before the members of derived fixtures, such as the encoder, are destroyed.
    void TearDown() override
    {
        axis.reset();
        slaveAxis.reset();
    }

    // The benches are declared before the axes, so they are destroyed after them and the drives
    // outlive their users.
    ParloTest::CDriveBench<Zub::Elmo::CElmoDrive, ParloTest::CElmoPumpTestDrive> master;
    ParloTest::CDriveBench<Zub::Elmo::CElmoDrive> slave;
    Zub::Elmo::CElmoDrive* masterDrive = nullptr;
    Zub::Elmo::CElmoDrive* slaveDrive = nullptr;
    std::unique_ptr<Orx::CElmoAxis> slaveAxis;
    std::unique_ptr<Orx::CMelvarAxis> axis;
};

class MelvarAxisTest : public CMelvarBench
{
protected:
    // Being a member, it exists before SetUp runs and until after TearDown.
    COtherEncoder encoder{"MEncoder"};
};

// Moves one twin at a time, so that each answer of the axis can be traced to the drive that caused
// it.
TEST_F(MelvarAxisTest, TheStateQueriesAndDisableIncludeTheGantrySlave)
{
    axis->connectToDevice();
    ASSERT_EQ(slaveAxis.get(), axis->gantrySlave());
    ASSERT_TRUE(master.setState(CDs402TestDrive::OPERATION_ENABLED));
    ASSERT_TRUE(slave.setState(CDs402TestDrive::OPERATION_ENABLED));
    // The twins' states reach the drivers over the bus with a delay, so the queries are polled.
    EXPECT_TRUE(OrxTest::waitFor([&] { return axis->isEnabled(); }));
    // A disabled slave makes the pair disabled, whatever the own drive says.
    ASSERT_TRUE(slave.setState(CDs402TestDrive::SWITCH_ON_DISABLED));
    EXPECT_TRUE(OrxTest::waitFor([&] { return !axis->isEnabled(); }));
    // The master twin is still enabled here; the fault of the slave alone must show.
    ASSERT_TRUE(slave.setState(CDs402TestDrive::FAULT));
    EXPECT_TRUE(OrxTest::waitFor([&] { return axis->isInFaultState(); }));
    ASSERT_TRUE(slave.setState(CDs402TestDrive::OPERATION_ENABLED));
    axis->disable();
    EXPECT_TRUE(OrxTest::waitFor([&] { return !slaveAxis->isEnabled(); }));
    // The mask keeps the state bits 0 to 3, 5 and 6 of the status word. Others, such as bit 4, do
    // not tell the state and would disturb the comparison.
    EXPECT_NE(CDs402TestDrive::OPERATION_ENABLED, master.twin().statusWord() & 0x6F);
}

// Covers the shortest loop, an axis that is its own slave, and a loop over two axes, refused from
// either end.
TEST_F(MelvarAxisTest, ASlaveChainBackToTheAxisIsRefusedAtConnect)
{
    auto self = std::make_unique<Orx::CMelvarAxis>(slaveDrive, entry("SelfMelvar", "SelfMelvar"));
    self->setProperties(entry("SelfMelvar", "SelfMelvar"));
    EXPECT_THROW(self->connectToDevice(), Orx::CConfigurationException);
    self.reset();
    // Frees the name "MSlave" and the slave drive, which the next axis takes over.
    slaveAxis.reset();
    // Melvar -> Other -> Melvar.
    auto other = std::make_unique<Orx::CMelvarAxis>(slaveDrive, entry("MSlave", "Melvar"));
    other->setProperties(entry("MSlave", "Melvar"));
    EXPECT_THROW(axis->connectToDevice(), Orx::CConfigurationException);
    // The refused connect must leave no half-made coupling behind.
    EXPECT_EQ(nullptr, axis->gantrySlave());
    EXPECT_THROW(other->connectToDevice(), Orx::CConfigurationException);
}

TEST_F(MelvarAxisTest, InputsTakeBits14And15FromTheStatusRegister)
{
    // The drive's own inputs are all 0, so what is read below comes from the status register
    // alone: 0xC000 is bit 14 (0x4000) plus bit 15 (0x8000).
    master.twin().setValue<std::uint32_t>(0x60FD, 0, 0);
    master.twin().setValue<std::uint32_t>(0x1002, 0, 0xC000);
    Orx::IDigitalInInterface* inputs = Orx::IDigitalInInterface::NameServer.lookup("MelvarDigitalIn");
    EXPECT_EQ(0xC000u, inputs->getInputs());
    // Makes reads of 0x1002 fail while other objects still answer. The bits then read as 0 and do
    // not keep the earlier 0xC000.
    master.twin().setReadHook([](unsigned short index, unsigned char) { return index != 0x1002; });
    EXPECT_EQ(0u, inputs->getInputs());
}

TEST_F(MelvarAxisTest, EncoderValuesNeedACiA406Encoder)
{
    // Connecting succeeds with the other kind of encoder; it is reading a value that fails.
    axis->connectToDevice();
    // A try block and not EXPECT_THROW, because the error code is checked as well.
    try {
        axis->linearEncoderPosition();
        FAIL() << "read without a CiA 406 encoder";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(517, e.getErrorCode());
    }
    EXPECT_THROW(axis->linearEncoderSpeed(), Orx::CDeviceAccessException);
}

// "MEncoder" is the CiA 406 driver on an encoder twin of a network of its
// own, operational, so its values come by PDO.
class MelvarLinearEncoderTest : public CMelvarBench
{
protected:
    // The encoder driver is created last, after the axis that names it, which works because the
    // axis connects later, in the test body.
    void SetUp() override
    {
        CMelvarBench::SetUp();
        ASSERT_TRUE(encoderNetwork.startTwin());
        encoderNetwork.addDevice();
        auto& profile = encoderNetwork.addProfile<Zub::DS406::CEncoderDevice>();
        ASSERT_EQ(0, encoderNetwork.join());
        ASSERT_TRUE(encoderNetwork.startNode());
        encoder = std::make_unique<Orx::CEncoderCANopenDS406>(&profile, "MEncoder");
    }
    void TearDown() override
    {
        // The axis has to be gone before the encoder it reads.
        CMelvarBench::TearDown();
        encoder.reset();
    }

    // The twin's position (micrometres) and speed (0.1 mm/s), once the
    // driver reads them.
    bool setEncoder(std::int32_t position, std::int16_t speed)
    {
        // The casts keep the bit pattern of negative values: a speed of -5 is written as 0xFFFB.
        // The chain stops at the first failed write, and the final wait keeps a test from reading
        // values of an earlier call.
        ParloTest::CDS406TestEncoder& twin = encoderNetwork.twin();
        return ParloTest::setLocalValue(twin, 0x6020, 1, static_cast<std::uint32_t>(position))
            && ParloTest::setLocalValue(twin, 0x6030, 1, static_cast<std::uint16_t>(speed))
            && OrxTest::waitFor([&] { return encoder->position() == position && encoder->speed() == speed; });
    }

    ParloTest::CDs402Network<ParloTest::CDS406TestEncoder> encoderNetwork{20};
    std::unique_ptr<Orx::CEncoderCANopenDS406> encoder;
};

// Expected position and speed for one pair of axis units; NaN stands for a unit that cannot
// express the quantity.
struct CEncoderUnitCase
{
    const char* name;
    Orx::SiUnits::CUnit positionUnit;
    Orx::SiUnits::CUnit velocityUnit;
    double position;
    double speed;
};

// NaN is unequal to itself, so it needs its own branch. The tolerance is relative: for 1.5 it is
// 1.5e-12.
void expectConverted(double expected, double value)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(value)) << value;
    else
        EXPECT_NEAR(expected, value, 1e-12 * std::fabs(expected)) << value;
}

// Conversions to check by hand: 1500 um is 1.5 mm, and 25 steps of 0.1 mm/s are 2.5 mm/s, or 2.5 *
// 60 = 150 mm/min.
TEST_F(MelvarLinearEncoderTest, PositionAndSpeedAreConvertedIntoTheAxisUnits)
{
    using Orx::SiUnits::CUnit;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1500 um and 25 x 0.1 mm/s; an angle is no length, nor is its rate a speed.
    const CEncoderUnitCase cases[] = {
        {"mm, mm/s", CUnit(-3, 1, 1), CUnit(-3, 1, 1), 1.5, 2.5},
        {"m, m/s", CUnit(0, 1, 1), CUnit(0, 1, 1), 0.0015, 0.0025},
        {"um, mm/min", CUnit(-6, 1, 1), CUnit(-3, 1, 60), 1500.0, 150.0},
        {"deg, deg/s", CUnit(0, Orx::SiUnits::DEGREE, 1), CUnit(0, Orx::SiUnits::DEGREE, 1), nan, nan},
    };
    axis->connectToDevice();
    ASSERT_TRUE(setEncoder(1500, 25));
    for (const CEncoderUnitCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The units change while the axis stays connected, so each read must convert with the
        // units set at that moment.
        axis->siUnits()->setPositionUnit(row.positionUnit);
        axis->siUnits()->setVelocityUnit(row.velocityUnit);
        expectConverted(row.position, axis->linearEncoderPosition());
        expectConverted(row.speed, axis->linearEncoderSpeed());
    }

    // The sign passes through.
    axis->siUnits()->setPositionUnit(CUnit(-3, 1, 1));
    axis->siUnits()->setVelocityUnit(CUnit(-3, 1, 1));
    // -2500 um is -2.5 mm, and -5 steps of 0.1 mm/s are -0.5 mm/s.
    ASSERT_TRUE(setEncoder(-2500, -5));
    expectConverted(-2.5, axis->linearEncoderPosition());
    expectConverted(-0.5, axis->linearEncoderSpeed());
}

} // namespace
