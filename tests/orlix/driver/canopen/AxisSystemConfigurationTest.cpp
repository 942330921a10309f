// The configuration folder of the axis systems, opened through the
// environment with the device, simulation and CANopen plug-ins as a client
// would: each system homes its simulated axes (2 s per simulated homing),
// moves to an XY target and reports it back; the rotary/lift system refuses
// moves while its upper-limit input is off.
#include "orlix/common/Exceptions.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/axis/IAxisSystem.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel360.h"
#include "orlix/driver/canopen/AxisSystem/MultiAxisSystem.h"
#include "orlix/driver/canopen/CANopenFactoriesRegistration.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalIn.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

using Orx::CEnvironment;
using Orx::CPoint;
using Orx::CPolarPoint;
using OrxTest::waitFor;

const std::chrono::milliseconds kLong(30000);

class AxisSystemConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CEnvironment::getInstance()->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::registerCANopenPlugin();
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR "/axis_systems");
        CEnvironment::getInstance()->connect();
    }
    void TearDown() override
    {
        CEnvironment::getInstance()->disconnect();
        CEnvironment::getInstance()->shutdown();
        EXPECT_THROW(Orx::IAxisSystem::NameServer.lookup("XYZ"), Orx::CConfigurationException);
    }

    static Orx::IAxisSystem* system(const std::string& name) { return Orx::IAxisSystem::NameServer.lookup(name); }

    // Homes, moves to the target and reads it back.
    static void homeAndMove(Orx::IAxisSystem* axes, const CPoint& target, double tolerance)
    {
        axes->findHome();
        ASSERT_TRUE(waitFor([&] { return axes->isHomingAttained(); }, kLong));
        axes->moveToPositionXY(target, 1.0);
        ASSERT_TRUE(waitFor([&] { return axes->isTargetReached(); }, kLong));
        const CPoint at = axes->actualPositionXY();
        EXPECT_NEAR(target.x(), at.x(), tolerance);
        EXPECT_NEAR(target.y(), at.y(), tolerance);
    }
};

TEST_F(AxisSystemConfiguration, MultiAxisSystemHomesByPriorityAndMoves)
{
    OrxTest::CLogCapture trace("DeviceLogger");
    auto* xyz = dynamic_cast<Orx::CMultiAxisSystem*>(system("XYZ"));
    ASSERT_NE(nullptr, xyz);
    EXPECT_EQ(3, xyz->axisNumber());
    homeAndMove(xyz, CPoint(20.0, 30.0), 1e-3);
    const std::vector<std::string> levels = {"PriorityLevel 1 homing X", "PriorityLevel 1 homing Y",
                                             "PriorityLevel 0 homing Z"};
    std::vector<std::string> started;
    for (const std::string& line : trace.messages())
        if (line.rfind("PriorityLevel", 0) == 0)
            started.push_back(line);
    EXPECT_EQ(levels, started);
    EXPECT_EQ(0u, xyz->readLastDevErr());
    EXPECT_EQ("Simulated Drive Error", xyz->getDevErrMsg(1));
}

TEST_F(AxisSystemConfiguration, RotaryLiftSystemHonoursItsUpperLimit)
{
    auto* gyrel = dynamic_cast<Orx::CGyrel*>(system("Gyrel"));
    ASSERT_NE(nullptr, gyrel);
    const CPoint target = gyrel->toCartesianPoint(CPolarPoint(0.5, 30.0));

    gyrel->setDeviceProperty(0, 1.0);
    EXPECT_EQ(0.0, gyrel->deviceProperty(1));
    try {
        gyrel->moveToPositionXY(target, 1.0);
        ADD_FAILURE() << "the interlock let the move run";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(1, e.getErrorCode());
    }
    auto* limits = dynamic_cast<Orx::CSimDigitalIn*>(Orx::IDigitalInInterface::NameServer.lookup("Limits"));
    ASSERT_NE(nullptr, limits);
    limits->setOn(0, true);
    EXPECT_EQ(1.0, gyrel->deviceProperty(1));
    homeAndMove(gyrel, target, 0.05);
    // Homing left the lift at its home and the radius at its maximum, which
    // the XY move then changed.
    EXPECT_NEAR(0.0, gyrel->axisAt(Orx::CGyrel::LIFT_AXIS)->actualPosition(), 1e-9);
}

TEST_F(AxisSystemConfiguration, RotarySystem360HomesToItsReferenceAndMoves)
{
    auto* gyrel = dynamic_cast<Orx::CGyrel360*>(system("Gyrel360"));
    ASSERT_NE(nullptr, gyrel);
    EXPECT_DOUBLE_EQ(270.0, gyrel->deviceProperty(2));
    EXPECT_THROW(gyrel->deviceProperty(0), Orx::CDeviceAccessException);
    homeAndMove(gyrel, gyrel->toCartesianPoint(CPolarPoint(1.0, 40.0)), 0.05);
    // Homing ended with the lift at its top and the radius at "HomePosition".
    EXPECT_NEAR(20.0, gyrel->axisAt(Orx::CGyrel::LIFT_AXIS)->actualPosition(), 1e-9);
}

} // namespace
