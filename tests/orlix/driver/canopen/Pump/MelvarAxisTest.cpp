// The Melvar pump axis against two Elmo twins: the gantry coupling and its
// order, slave chains that lead back to the axis, the inputs with status
// bits 14 and 15, and encoder values without a CiA 406 encoder.
#include "orlix/driver/canopen/Pump/MelvarAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/IEncoderInterface.h"
#include "orlix/device/axis/IEncoderInterface_p.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "parlo/driver/ds402/ElmoDrive.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/parlo/ElmoPumpTestDrive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ParloTest::CDs402TestDrive;

class COtherEncoderPrivate : public Orx::IEncoderInterfacePrivate
{
public:
    explicit COtherEncoderPrivate(Orx::IEncoderInterface* owner) : Orx::IEncoderInterfacePrivate(owner) {}
};

// An encoder of another kind than CiA 406.
class COtherEncoder : public Orx::IEncoderInterface
{
public:
    explicit COtherEncoder(const std::string& name)
        : Orx::IEncoderInterface(name, new COtherEncoderPrivate(this))
    {
    }
    Orx::IDeviceInterface* device() override { return nullptr; }
    double position() override { return 1500.0; }
    double speed() override { return 25.0; }
};

boost::property_tree::ptree entry(const std::string& name, const std::string& slave)
{
    return OrxTest::parseXml("<Device Name=\"" + name + "\"><GantrySlave>" + slave
                             + "</GantrySlave><LinearEncoder>MEncoder</LinearEncoder></Device>")
        .get_child("Device");
}

class MelvarAxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        masterDrive = &master.bringUp();
        slaveDrive = &slave.bringUp();
        ASSERT_TRUE(master.ready() && master.operationalReached);
        ASSERT_TRUE(slave.ready() && slave.operationalReached);
        slaveAxis = std::make_unique<Orx::CElmoAxis>(slaveDrive, "MSlave");
        axis = std::make_unique<Orx::CMelvarAxis>(masterDrive, entry("Melvar", "MSlave"));
        axis->setProperties(entry("Melvar", "MSlave"));
    }
    void TearDown() override
    {
        axis.reset();
        slaveAxis.reset();
    }

    ParloTest::CDriveBench<Zub::Elmo::CElmoDrive, ParloTest::CElmoPumpTestDrive> master;
    ParloTest::CDriveBench<Zub::Elmo::CElmoDrive> slave;
    Zub::Elmo::CElmoDrive* masterDrive = nullptr;
    Zub::Elmo::CElmoDrive* slaveDrive = nullptr;
    COtherEncoder encoder{"MEncoder"};
    std::unique_ptr<Orx::CElmoAxis> slaveAxis;
    std::unique_ptr<Orx::CMelvarAxis> axis;
};

TEST_F(MelvarAxisTest, TheStateQueriesAndDisableIncludeTheGantrySlave)
{
    axis->connectToDevice();
    ASSERT_EQ(slaveAxis.get(), axis->gantrySlave());
    ASSERT_TRUE(master.setState(CDs402TestDrive::OPERATION_ENABLED));
    ASSERT_TRUE(slave.setState(CDs402TestDrive::OPERATION_ENABLED));
    EXPECT_TRUE(OrxTest::waitFor([&] { return axis->isEnabled(); }));
    // A disabled slave makes the pair disabled, whatever the own drive says.
    ASSERT_TRUE(slave.setState(CDs402TestDrive::SWITCH_ON_DISABLED));
    EXPECT_TRUE(OrxTest::waitFor([&] { return !axis->isEnabled(); }));
    ASSERT_TRUE(slave.setState(CDs402TestDrive::FAULT));
    EXPECT_TRUE(OrxTest::waitFor([&] { return axis->isInFaultState(); }));
    ASSERT_TRUE(slave.setState(CDs402TestDrive::OPERATION_ENABLED));
    axis->disable();
    EXPECT_TRUE(OrxTest::waitFor([&] { return !slaveAxis->isEnabled(); }));
    EXPECT_NE(CDs402TestDrive::OPERATION_ENABLED, master.twin().statusWord() & 0x6F);
}

TEST_F(MelvarAxisTest, ASlaveChainBackToTheAxisIsRefusedAtConnect)
{
    auto self = std::make_unique<Orx::CMelvarAxis>(slaveDrive, entry("SelfMelvar", "SelfMelvar"));
    self->setProperties(entry("SelfMelvar", "SelfMelvar"));
    EXPECT_THROW(self->connectToDevice(), Orx::CConfigurationException);
    self.reset();
    slaveAxis.reset();
    // Melvar -> Other -> Melvar.
    auto other = std::make_unique<Orx::CMelvarAxis>(slaveDrive, entry("MSlave", "Melvar"));
    other->setProperties(entry("MSlave", "Melvar"));
    EXPECT_THROW(axis->connectToDevice(), Orx::CConfigurationException);
    EXPECT_EQ(nullptr, axis->gantrySlave());
    EXPECT_THROW(other->connectToDevice(), Orx::CConfigurationException);
}

TEST_F(MelvarAxisTest, InputsTakeBits14And15FromTheStatusRegister)
{
    master.twin().setValue<std::uint32_t>(0x60FD, 0, 0);
    master.twin().setValue<std::uint32_t>(0x1002, 0, 0xC000);
    Orx::IDigitalInInterface* inputs = Orx::IDigitalInInterface::NameServer.lookup("MelvarDigitalIn");
    EXPECT_EQ(0xC000u, inputs->getInputs());
    master.twin().setReadHook([](unsigned short index, unsigned char) { return index != 0x1002; });
    EXPECT_EQ(0u, inputs->getInputs());
}

TEST_F(MelvarAxisTest, EncoderValuesNeedACiA406Encoder)
{
    axis->connectToDevice();
    try {
        axis->linearEncoderPosition();
        FAIL() << "read without a CiA 406 encoder";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(517, e.getErrorCode());
    }
    EXPECT_THROW(axis->linearEncoderSpeed(), Orx::CDeviceAccessException);
}

} // namespace
