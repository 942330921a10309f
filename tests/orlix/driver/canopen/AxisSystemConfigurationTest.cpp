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

#include <string>
#include <utility>
#include <vector>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace AxisSystemConfigurationTests {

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

    // Homes every system together (the simulated homing takes real
    // seconds), then moves each to its target and reads it back.
    static void homeAndMove(const std::vector<std::pair<Orx::IAxisSystem*, CPoint>>& moves, double tolerance)
    {
        for (const auto& move : moves)
            move.first->findHome();
        for (const auto& move : moves)
            ASSERT_TRUE(waitFor([&] { return move.first->isHomingAttained(); }, kLong));
        for (const auto& move : moves)
            move.first->moveToPositionXY(move.second, 1.0);
        for (const auto& move : moves) {
            ASSERT_TRUE(waitFor([&] { return move.first->isTargetReached(); }, kLong));
            const CPoint at = move.first->actualPositionXY();
            EXPECT_NEAR(move.second.x(), at.x(), tolerance);
            EXPECT_NEAR(move.second.y(), at.y(), tolerance);
        }
    }
};

TEST_F(AxisSystemConfiguration, EverySystemHomesMovesAndReportsItsPosition)
{
    OrxTest::CLogCapture trace("DeviceLogger");
    auto* xyz = dynamic_cast<Orx::CMultiAxisSystem*>(system("XYZ"));
    auto* gyrel = dynamic_cast<Orx::CGyrel*>(system("Gyrel"));
    auto* gyrel360 = dynamic_cast<Orx::CGyrel360*>(system("Gyrel360"));
    ASSERT_NE(nullptr, xyz);
    ASSERT_NE(nullptr, gyrel);
    ASSERT_NE(nullptr, gyrel360);
    EXPECT_EQ(3, xyz->axisNumber());
    EXPECT_EQ(0u, xyz->readLastDevErr());
    EXPECT_EQ("Simulated Drive Error", xyz->getDevErrMsg(1));

    // The rotary/lift system refuses XY moves while its upper limit is off.
    const CPoint gyrelTarget = gyrel->toCartesianPoint(CPolarPoint(0.5, 30.0));
    gyrel->setDeviceProperty(0, 1.0);
    EXPECT_EQ(0.0, gyrel->deviceProperty(1));
    try {
        gyrel->moveToPositionXY(gyrelTarget, 1.0);
        ADD_FAILURE() << "the interlock let the move run";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(1, e.getErrorCode());
    }
    auto* limits = dynamic_cast<Orx::CSimDigitalIn*>(Orx::IDigitalInInterface::NameServer.lookup("Limits"));
    ASSERT_NE(nullptr, limits);
    limits->setOn(0, true);
    EXPECT_EQ(1.0, gyrel->deviceProperty(1));

    // The 360-degree system: its reversal angle as configured, no property 0.
    EXPECT_DOUBLE_EQ(270.0, gyrel360->deviceProperty(2));
    EXPECT_THROW(gyrel360->deviceProperty(0), Orx::CDeviceAccessException);

    homeAndMove({{xyz, CPoint(20.0, 30.0)},
                 {gyrel, gyrelTarget},
                 {gyrel360, gyrel360->toCartesianPoint(CPolarPoint(1.0, 40.0))}},
                0.05);

    // X and Y homed together, Z after them.
    const std::vector<std::string> levels = {"PriorityLevel 1 homing X", "PriorityLevel 1 homing Y",
                                             "PriorityLevel 0 homing Z"};
    std::vector<std::string> started;
    for (const std::string& line : trace.messages())
        if (line.rfind("PriorityLevel", 0) == 0)
            started.push_back(line);
    EXPECT_EQ(levels, started);
    // The rotary/lift lift stays at its home; the 360-degree one went to its top.
    EXPECT_NEAR(0.0, gyrel->axisAt(Orx::CGyrel::LIFT_AXIS)->actualPosition(), 1e-9);
    EXPECT_NEAR(20.0, gyrel360->axisAt(Orx::CGyrel::LIFT_AXIS)->actualPosition(), 1e-9);
}

} // namespace

} // namespace AxisSystemConfigurationTests
