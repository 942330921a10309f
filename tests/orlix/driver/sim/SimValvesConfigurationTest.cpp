// A configuration folder of valves on simulated digital I/O, opened as a
// client would, then switched once the system is connected.
#include "orlix/common/Exceptions.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/valve/DigitalIoValve.h"
#include "orlix/device/valve/MotorizedValve.h"
#include "orlix/device/valve/RotationValve.h"
#include "orlix/device/valve/ValveWithVoltageDrop.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalInDevice.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOutDevice.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

using Orx::CEnvironment;
using OrxTest::waitFor;

// Opens the valve folder for each case but leaves connecting to the case, so that the valves can
// be looked at before and after it. Both plugins are connected ahead of configureEnvironment,
// since the entries are built by their factories.
class SimValvesConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CEnvironment::getInstance()->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR "/sim_valves");
    }
    void TearDown() override { CEnvironment::getInstance()->shutdown(); }

    static Orx::IValve* valve(const std::string& name) { return Orx::IValve::NameServer.lookup(name); }

    // Null when the device has another type. The simulated type gives the state of its outputs as
    // a bit mask, output 0 in the lowest bit.
    static Orx::CSimDigitalOutDevice* outputs()
    {
        return dynamic_cast<Orx::CSimDigitalOutDevice*>(
            Orx::IDigitalOutInterface::NameServer.lookup("SimDO"));
    }
    // Lets a case set inputs by hand, in the part of a valve's position feedback.
    static Orx::CSimDigitalInDevice* inputs()
    {
        return dynamic_cast<Orx::CSimDigitalInDevice*>(
            Orx::IDigitalInInterface::NameServer.lookup("SimDI"));
    }
};

TEST_F(SimValvesConfiguration, TheValvesAreBuiltFromTheirEntries)
{
    auto* inlet = dynamic_cast<Orx::CDigitalIoValve*>(valve("InletValve"));
    ASSERT_NE(nullptr, inlet);
    EXPECT_EQ(2, inlet->numberOfValvePositions());
    EXPECT_EQ(6.0, inlet->maximumPressure_bar());
    // Positions count from 0, so open is the second of the two.
    EXPECT_EQ(1, inlet->namedPositionIndex(Orx::VALVE_OPEN));
    EXPECT_NE(nullptr, dynamic_cast<Orx::CValveWithVoltageDrop*>(valve("DrainValve")));
    auto* selector = dynamic_cast<Orx::CRotationValve*>(valve("SelectorValve"));
    ASSERT_NE(nullptr, selector);
    EXPECT_EQ(3, selector->numberOfValvePositions());
    EXPECT_EQ(3, selector->portCount());
    EXPECT_EQ(2, selector->namedPositionIndex(Orx::VALVE_OUT));
    EXPECT_EQ("SimulatedBus", selector->getBus()->getName());
    auto* turret = dynamic_cast<Orx::CMotorizedValve*>(valve("TurretValve"));
    ASSERT_NE(nullptr, turret);
    EXPECT_EQ(3, turret->numberOfValvePositions());
}

TEST_F(SimValvesConfiguration, SwitchingIsRefusedUntilTheSystemIsConnected)
{
    // No position has been taken yet; -2 cannot be mistaken for an index, as those start at 0.
    EXPECT_EQ(-2, valve("InletValve")->actualValvePosition());
    EXPECT_THROW(valve("InletValve")->switchToPosition(1), Orx::CDeviceAccessException);
    // The refused switch must leave no trace, neither in the reported position nor on an output.
    EXPECT_EQ(-2, valve("InletValve")->actualValvePosition());
    EXPECT_EQ(0u, outputs()->outputStates());
}

TEST_F(SimValvesConfiguration, ConnectedValvesSwitchTheSimulatedOutputs)
{
    CEnvironment::getInstance()->connect();
    ASSERT_NE(nullptr, outputs());

    Orx::IValve* inlet = valve("InletValve");
    inlet->switchToPosition(1);
    // The mask picks outputs 0 and 1, one for each position of the inlet valve. Position 1 sets
    // output 1 and leaves output 0 off.
    EXPECT_EQ(0x02u, outputs()->outputStates() & 0x03u);
    inlet->toggle();
    EXPECT_EQ(0x01u, outputs()->outputStates() & 0x03u);
    EXPECT_EQ(0, inlet->actualValvePosition());

    // The high voltage on output 6 falls 50 ms after the switch.
    Orx::IValve* drain = valve("DrainValve");
    drain->switchToPosition(1);
    // The mask covers outputs 4 to 6: 0x60 is output 5 for position 1 together with the high
    // voltage.
    EXPECT_EQ(0x60u, outputs()->outputStates() & 0x70u);
    // The drop comes after the call has returned, so the case polls for it. Output 5 stays on and
    // holds the position.
    ASSERT_TRUE(waitFor([] { return (outputs()->outputStates() & 0x70u) == 0x20u; },
                        std::chrono::seconds(20)));
    drain->switchToPosition(0);
    // Position 0 is output 4 alone, with no high voltage even right after the switch.
    EXPECT_EQ(0x10u, outputs()->outputStates() & 0x70u);

    // The selector reports what its feedback inputs show.
    Orx::IValve* selector = valve("SelectorValve");
    selector->switchToPosition(2);
    // Outputs 8 to 10 belong to the selector, one for each position, so position 2 is bit 10,
    // 0x400.
    EXPECT_EQ(0x400u, outputs()->outputStates() & 0x700u);
    // The output is on but no feedback input is, so the position counts as unknown.
    EXPECT_EQ(-2, selector->actualValvePosition());
    inputs()->setOn(10, true);
    EXPECT_EQ(2, selector->actualValvePosition());
    // Input 10 goes off before input 8 comes on, so two positions are never reported together. The
    // output still asks for position 2, yet the valve then reports 0.
    inputs()->setOn(10, false);
    inputs()->setOn(8, true);
    EXPECT_EQ(0, selector->actualValvePosition());
    // The valves share the device without touching each other's outputs.
    EXPECT_EQ(0x411u, outputs()->outputStates());
}

// The simulated axis moves in whole-second steps: half a revolution at
// 60 rpm is there after the first second.
TEST_F(SimValvesConfiguration, TheMotorizedValveTurnsItsSimulatedAxis)
{
    CEnvironment::getInstance()->connect();
    Orx::IAxisInterface* axis = Orx::IAxisInterface::NameServer.lookup("Turret");
    Orx::IValve* turret = valve("TurretValve");

    turret->switchToPosition(1);
    // The valve reports the position asked for right after the call, without waiting for the axis.
    EXPECT_EQ(1, turret->actualValvePosition());
    ASSERT_TRUE(waitFor([axis] { return std::fabs(axis->actualPosition() - 0.5) < 1e-3; },
                        std::chrono::seconds(20)));
    EXPECT_EQ(1, turret->actualValvePosition());
}

} // namespace
