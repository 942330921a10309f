// The 2VI pump axis against its Elmo twin: the force limit at connect, the
// service limits in the drive, the inputs with bits 14 and 15 from 1002h,
// the EnDat resets, the task texts and the end of a task by a failed stop.
#include "orlix/driver/canopen/Pump/Vantis2XLAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "parlo/driver/ds402/ElmoDrive.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/parlo/profiles/ds402/QuickStopCheck.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/parlo/ElmoPumpTestDrive.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

class Vantis2XLAxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        const boost::property_tree::ptree keys = OrxTest::parseXml(R"(<Device Name="XLReal">
            <PositionUnitsPerRevolution>1000</PositionUnitsPerRevolution>
            <MinPosition>0</MinPosition><MaxPosition Service="150000">100000</MaxPosition>
            <MaxVelocity Service="3000">6000</MaxVelocity>
            <ForceSensor Max_kN="1.2345" ServiceMax_kN="2" Channel="RForce"/>
            <SyringeSensor Channel="RSyringe"/><SafetyOverrideOutput Channel="ROverride"/>
            <CouplingSensor Channel="RCoupling"/><LimitForward Channel="RFwd"/><LimitReverse Channel="RRev"/>
            </Device>)").get_child("Device");
        axis = std::make_unique<Orx::CVantis2XLAxis>(drive, keys);
        axis->setProperties(keys);
    }
    void TearDown() override { axis.reset(); }

    ParloTest::CDriveBench<Zub::Elmo::CElmoDrive, ParloTest::CElmoPumpTestDrive> bench;
    ParloTest::CElmoPumpTestDrive& twin = bench.twin();
    Zub::Elmo::CElmoDrive* drive = nullptr;
    OrxTest::CFakeAnalogInDevice ai{"RAI"};
    OrxTest::CFakeDigitalInDevice di{"RDI"};
    OrxTest::CFakeDigitalOutDevice dout{"RDO"};
    Orx::CAnalogInChannel force{"RForce", &ai, 0};
    Orx::CDigitalInChannel syringe{"RSyringe", &di, 0, false};
    Orx::CDigitalInChannel coupling{"RCoupling", &di, 1, false};
    Orx::CDigitalInChannel fwd{"RFwd", &di, 2, false};
    Orx::CDigitalInChannel rev{"RRev", &di, 3, false};
    Orx::CDigitalOutChannel override_{"ROverride", &dout, 0, false};
    std::unique_ptr<Orx::CVantis2XLAxis> axis;
};

TEST_F(Vantis2XLAxisTest, ConnectWritesTheForceLimitAndServiceModeTheLimits)
{
    EXPECT_TRUE(axis->isComplexTaskRunning());
    axis->connectToDevice();
    EXPECT_FALSE(axis->isComplexTaskRunning());
    EXPECT_EQ(1234, twin.value<std::int32_t>(0x2F00, 1));
    EXPECT_DOUBLE_EQ(1.234, axis->readForceLimit());
    axis->enableServiceMode(true);
    EXPECT_EQ(2000, twin.value<std::int32_t>(0x2F00, 1));
    EXPECT_EQ(150000, twin.value<std::int32_t>(0x607D, 2));
    // minDev 0 - 10 mm (10000 units) - |maxDev|.
    EXPECT_EQ(-110000, twin.value<std::int32_t>(0x607D, 1));
    EXPECT_DOUBLE_EQ(axis->toSiPosition(150000), axis->maxPosition());
    axis->enableServiceMode(false);
    EXPECT_EQ(100000, twin.value<std::int32_t>(0x607D, 2));
    EXPECT_EQ(0, twin.value<std::int32_t>(0x607D, 1));
    EXPECT_EQ("Complex task aborted because a certain condition was not like expected", axis->getDevErrMsg(0x6142));
}

TEST_F(Vantis2XLAxisTest, InputsTakeBits14And15FromTheStatusRegister)
{
    twin.setValue<std::uint32_t>(0x60FD, 0, 0xC003);
    twin.setValue<std::uint32_t>(0x1002, 0, 0x4000);
    Orx::IDigitalInInterface* inputs = Orx::IDigitalInInterface::NameServer.lookup("XLRealDigitalIn");
    EXPECT_EQ(0x4003u, inputs->getInputs());
    EXPECT_FALSE(inputs->isOn(15));
    EXPECT_TRUE(inputs->isOn(14));
    twin.setReadHook([](unsigned short index, unsigned char) { return index != 0x1002; });
    EXPECT_EQ(0xC003u, inputs->getInputs());
}

TEST_F(Vantis2XLAxisTest, EnDatResetsWriteTheDrive)
{
    axis->resetAbsoluteEncoderPosition();
    EXPECT_EQ(1, twin.value<std::uint16_t>(0x20FC, 1));
    axis->resetAbsoluteEncoderError();
    EXPECT_EQ(1, twin.value<std::uint16_t>(0x20FC, 2));
}

// A stop the drive fails, how it comes to fail, and the code it throws.
class Vantis2XLAxisFailedStopTest;
struct CFailedStop
{
    const char* name;
    void (Orx::CVantis2XLAxis::*stop)();
    void (Vantis2XLAxisFailedStopTest::*fail)();
    void (Vantis2XLAxisFailedStopTest::*mend)();
    unsigned int code;
};

void PrintTo(const CFailedStop& stop, std::ostream* os)
{
    *os << stop.name;
}

class Vantis2XLAxisFailedStopTest : public Vantis2XLAxisTest, public ::testing::WithParamInterface<CFailedStop>
{
public:
    // Public for the table below. The quick stop goes out, but its enable
    // afterwards cannot read the status word.
    void refuseStatusWordReads()
    {
        ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, 2));
        twin.setReadHook([](unsigned short index, unsigned char) { return index != 0x6041; });
    }
    void allowReads() { twin.setReadHook(nullptr); }
    // The halt's control word finds the master's bus closed.
    void closeBus() { bench.network.network().master().close(); }
    void reopenBus() { ASSERT_EQ(0, bench.network.network().master().connectToNetwork(Zub::BAUDRATE_1000K)); }
};

const CFailedStop kFailedStops[] = {
    {"QuickStop", &Orx::CVantis2XLAxis::stopQuickly, &Vantis2XLAxisFailedStopTest::refuseStatusWordReads,
     &Vantis2XLAxisFailedStopTest::allowReads, 1051u},
    {"StopMove", &Orx::CVantis2XLAxis::stopMove, &Vantis2XLAxisFailedStopTest::closeBus,
     &Vantis2XLAxisFailedStopTest::reopenBus, 819u},
};

// A stop the drive fails throws, and the running task ends all the same:
// left running, it would move the axis on once the drive answers again
// (after a quick stop it would take the disabled drive for the syringe base).
TEST_P(Vantis2XLAxisFailedStopTest, EndsTheRunningTaskAndThrows)
{
    const CFailedStop& failed = GetParam();
    axis->connectToDevice();
    // The twin holds the task's move, so the axis keeps moving.
    twin.setTargetReachedAtOnce(false);
    axis->startComplexTask(Orx::IVantis2XLAxisInterface::FindZero);
    axis->processComplexTask();
    ASSERT_TRUE(axis->isComplexTaskRunning());
    ASSERT_TRUE(OrxTest::waitFor([&] { return !axis->isStopped(); }));

    ASSERT_NO_FATAL_FAILURE((this->*failed.fail)());
    try {
        (axis.get()->*failed.stop)();
        ADD_FAILURE() << "the failed stop is reported";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(failed.code, e.getErrorCode()) << "the code of the failed access";
    }
    ASSERT_NO_FATAL_FAILURE((this->*failed.mend)());
    axis->processComplexTask();
    EXPECT_FALSE(axis->isComplexTaskRunning());
}

INSTANTIATE_TEST_SUITE_P(Stops, Vantis2XLAxisFailedStopTest, ::testing::ValuesIn(kFailedStops),
                         [](const ::testing::TestParamInfo<CFailedStop>& info) { return info.param.name; });

} // namespace
