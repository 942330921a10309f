/*
 * Checks a simulated axis that computes its position from a clock instead of moving anything. A
 * move sets a start, a target and a velocity, and later queries derive the position from the time
 * elapsed since then. The stepped subclass replaces the clock, so a test starts a move, advances
 * by whole seconds and compares exact numbers. makeAxis configures the axis, selects device units,
 * puts it on the simulated bus and connects the bus, because an axis without a connected bus
 * refuses moves and queries. Further tests cover the fault state, the configuration and the input
 * and output devices the axis carries.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/sim/Axis/SimAxis.h"
#include "orlix/driver/sim/Axis/SimAxisFactory.h"
#include "orlix/driver/sim/Axis/SimAxis_p.h"

#include "orlix/common/Event.h"
#include "orlix/common/Exceptions.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/VelocityOutOfRangeException.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/sim/AnalogIn/SimAnalogIn.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Orx::CSimAxis;
using OrxTest::CLogCapture;
using OrxTest::simMessageOf;

// A simulated axis on a clock the test steps.
class CSteppedAxis : public CSimAxis
{
public:
    explicit CSteppedAxis(const std::string& name) : CSimAxis(name)
    {
        // Replaces the time source in the axis's private data. The function reads a member of this
        // object, which is already initialized when the constructor body runs.
        d_func()->now = [this] { return clock; };
    }
    // The axis's timers call into it: they end before this part goes.
    ~CSteppedAxis() override { stopTimers(); }

    // Time passes only through this call, so queries between two steps give the same position.
    // Negative seconds turn the clock back.
    void advance(int seconds) { clock = clock.addSecs(seconds); }

    Zub::CDateTime clock{1700000000};
};

// 2048 device units per revolution, 1000 device velocity units per rpm.
boost::property_tree::ptree axisEntry(const std::string& name)
{
    boost::property_tree::ptree tree = OrxTest::deviceEntry(name, "Orx::CSimAxis");
    // With these factors a velocity of 60000 is 60000 / 1000 = 60 rpm, one revolution or 2048
    // counter units per second.
    tree.put("PositionUnitsPerRevolution", 2048);
    tree.put("VelocityUnitsPerRPM", 1000);
    return tree;
}

class SimAxis : public OrxTest::CSimTestBase
{
protected:
    // An axis in device units: positions in counter units, velocities in
    // device velocity units (60000 = 60 rpm = 2048 units per second).
    std::unique_ptr<CSteppedAxis> makeAxis(boost::property_tree::ptree entry = axisEntry("X"))
    {
        // The name comes from the entry, so the axis and its configuration agree.
        auto axis = std::make_unique<CSteppedAxis>(entry.get<std::string>("<xmlattr>.Name"));
        axis->setProperties(entry);
        // One unit serves both position and velocity, so the numbers in the tests are device
        // values without conversion.
        const Orx::SiUnits::CUnit native(0, 0, 1);
        axis->siUnits()->setPositionUnit(native);
        axis->siUnits()->setVelocityUnit(native);
        // The bus receives a plain pointer; ownership stays with the unique_ptr that is returned
        // to the test.
        simBus()->addDevice(axis.get());
        simBus()->connect();
        return axis;
    }
};

TEST_F(SimAxis, MovesInWholeSecondSteps)
{
    auto axis = makeAxis();
    axis->moveToPos(3000, 60000);
    EXPECT_EQ(0, axis->readDevicePositionCounter());
    EXPECT_FALSE(axis->isStopped());
    // The full velocity applies at once, without a ramp.
    EXPECT_EQ(60000, axis->actualVelocity());
    axis->advance(1);
    EXPECT_EQ(2048, axis->readDevicePositionCounter());
    axis->advance(1);
    // Two seconds would cover 4096 units, but the position stops at the target.
    EXPECT_EQ(3000, axis->readDevicePositionCounter());
    EXPECT_TRUE(axis->isStopped());
    EXPECT_TRUE(axis->isTargetPosReached());
    EXPECT_EQ(0.0, axis->actualVelocity());
    EXPECT_EQ(3000.0, axis->actualPosition());
}

TEST_F(SimAxis, VelocityZeroNeverArrivesAndTheCurrentPositionIsReachedAtOnce)
{
    auto axis = makeAxis();
    // Velocity zero is accepted, but the target stays out of reach however far the clock moves.
    axis->moveToPos(100, 0);
    axis->advance(3600);
    EXPECT_FALSE(axis->isStopped());
    EXPECT_FALSE(axis->isTargetPosReached());
    EXPECT_EQ(0.0, axis->actualVelocity());
    EXPECT_EQ(0, axis->readDevicePositionCounter());

    axis->stopMove();
    // The target equals the standing position, so the move is finished before the clock advances.
    axis->moveToPos(0, 60000);
    EXPECT_TRUE(axis->isStopped());
    EXPECT_EQ(0.0, axis->actualVelocity());
}

TEST_F(SimAxis, OnlyMoveToLimitUsesTheTravelRange)
{
    boost::property_tree::ptree entry = axisEntry("X");
    entry.put("MinPosition", -500);
    entry.put("MaxPosition", 1000);
    auto axis = makeAxis(entry);
    axis->moveToPos(5000, 60000);
    // Three seconds allow 6144 units, enough for 5000. The maximum of 1000 does not hold the axis
    // back.
    axis->advance(3);
    EXPECT_EQ(5000, axis->readDevicePositionCounter());

    axis->moveToLimit(0);   // targets the maximum and never moves
    axis->advance(10);
    EXPECT_EQ(5000, axis->readDevicePositionCounter());
    EXPECT_FALSE(axis->isStopped());

    // The negative sign selects the minimum. The way from 5000 to -500 is 5500 units, less than
    // three seconds at this speed.
    axis->moveToLimit(-60000);
    axis->advance(10);
    EXPECT_EQ(-500, axis->readDevicePositionCounter());
    EXPECT_TRUE(axis->isStopped());
}

TEST_F(SimAxis, ANegativeVelocityIsRefusedForPositioningAndRunsAnEndlessMoveDown)
{
    auto axis = makeAxis();
    axis->moveToPos(4096, 60000);
    // The first move is still under way, so these refusals can be checked for side effects on it.
    EXPECT_THROW(axis->moveToPos(0, -1), Orx::CVelocityOutOfRangeException);
    EXPECT_THROW(axis->moveDistance(10, -1), Orx::CVelocityOutOfRangeException);
    axis->advance(1);
    EXPECT_EQ(2048, axis->readDevicePositionCounter()) << "the refused moves changed the segment";

    // Starts from 2048 and covers 2 * 2048 = 4096 units downward in two seconds, which ends at
    // -2048.
    axis->moveWithVelocity(-60000);
    EXPECT_EQ(-60000, axis->actualVelocity());
    axis->advance(2);
    EXPECT_EQ(2048 - 4096, axis->readDevicePositionCounter());
    // An endless move leaves the travel range and has no end.
    axis->advance(3600);
    EXPECT_FALSE(axis->isStopped());
    // An endless move counts as stopped only after an explicit stop.
    axis->stopMove();
    EXPECT_TRUE(axis->isStopped());
}

TEST_F(SimAxis, StopFreezesTheWholePositionReachedAndTheNextMoveStartsThere)
{
    auto axis = makeAxis();
    // 313.4765625 device velocity units run 10.7 counter units per second.
    axis->moveToPos(-100, 313.4765625);
    axis->advance(1);
    // The exact position is -10.7. Rounding down would give -11.
    EXPECT_EQ(-10, axis->readDevicePositionCounter()) << "truncated toward zero";
    axis->stopMove();
    axis->advance(5);
    EXPECT_EQ(-10, axis->readDevicePositionCounter());
    // One second at 2048 units reaches 2038 only from exactly -10. Had the stop kept the fraction,
    // the axis would be at 2037.3 and read 2037.
    axis->moveToPos(2038, 60000);
    axis->advance(1);
    EXPECT_EQ(2038, axis->readDevicePositionCounter());
}

TEST_F(SimAxis, RestoreAndZeroSetTheStandingPosition)
{
    auto axis = makeAxis();
    axis->moveWithVelocity(60000);
    // Setting the counter also ends the endless move, so the new value stands still.
    axis->restorePositionCounter(1000);
    EXPECT_TRUE(axis->isStopped());
    EXPECT_EQ(1000, axis->readDevicePositionCounter());
    axis->zeroPositionAndStop();
    EXPECT_EQ(0, axis->readDevicePositionCounter());
    EXPECT_TRUE(axis->isStopped());
}

TEST_F(SimAxis, ARelativeMoveIgnoresThePositionOffset)
{
    boost::property_tree::ptree entry = axisEntry("X");
    entry.put("PositionOffset", 100);
    auto axis = makeAxis(entry);
    // Only the distance counts: an offset applied to it would shift the result by 100.
    axis->moveDistance(50, 60000);
    axis->advance(1);
    EXPECT_EQ(50, axis->readDevicePositionCounter());
    EXPECT_TRUE(axis->isStopped());
}

TEST_F(SimAxis, WithPolarityMinusOneEveryMoveGoesTheWayItsClientSignSays)
{
    boost::property_tree::ptree entry = axisEntry("X");
    entry.put("PositionPolarity", -1);
    auto axis = makeAxis(entry);
    // Later positions are compared with this reading, so the test does not depend on where the
    // reversed axis begins.
    const double start = axis->actualPosition();
    axis->moveWithVelocity(-60000);
    EXPECT_EQ(-60000, axis->actualVelocity());
    axis->advance(1);
    EXPECT_EQ(start - 2048, axis->actualPosition());

    axis->moveWithVelocity(60000);
    EXPECT_EQ(60000, axis->actualVelocity());
    // Two seconds upward from start - 2048 give start - 2048 + 4096 = start + 2048.
    axis->advance(2);
    EXPECT_EQ(start + 2048, axis->actualPosition());

    // For a relative move the direction comes from the sign of the distance; the velocity stays
    // positive.
    axis->moveDistance(-1024, 60000);
    axis->advance(1);
    EXPECT_EQ(start + 1024, axis->actualPosition());
}

TEST_F(SimAxis, AClockThatStepsBackCountsAsNoTime)
{
    auto axis = makeAxis();
    axis->moveToPos(3000, 60000);
    // Elapsed time below zero is taken as zero: the axis stays at its start and the move remains
    // active.
    axis->advance(-3600);
    EXPECT_EQ(0, axis->readDevicePositionCounter());
    EXPECT_FALSE(axis->isStopped());
}

TEST_F(SimAxis, APositionBeyondTheCounterSaturates)
{
    auto axis = makeAxis();
    // This is about 68 million counter units per second, so the 32-bit limit is passed after some
    // 31 seconds.
    axis->moveWithVelocity(2.0e9);
    axis->advance(3600);
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), axis->readDevicePositionCounter());
    axis->advance(3600);
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), axis->readDevicePositionCounter());
    // The new move starts from the saturated value and needs little more than a minute to cross
    // the whole counter range.
    axis->moveWithVelocity(-2.0e9);
    axis->advance(7200 * 4);
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), axis->readDevicePositionCounter());
}

TEST_F(SimAxis, MotionParametersDriveStartMotion)
{
    auto axis = makeAxis();
    axis->setMotionParameter(Orx::IAxisInterface::MOTION_TARGET_POSITION, 1024);
    axis->setMotionParameter(Orx::IAxisInterface::MOTION_VELOCITY, 60000);
    // Takes its target and velocity from the two parameters set above. At 2048 units per second
    // the 1024 units need half a second.
    axis->startMotion(Orx::IAxisInterface::MOTION_TO_TARGET);
    axis->advance(1);
    EXPECT_EQ(1024, axis->readDevicePositionCounter());
    EXPECT_TRUE(axis->isStopped());
    // Uses the stored velocity again and ignores the target: 1024 + 2048 = 3072.
    axis->startMotion(Orx::IAxisInterface::MOTION_ENDLESS);
    axis->advance(1);
    EXPECT_EQ(3072, axis->readDevicePositionCounter());
}

TEST_F(SimAxis, EnableStateAndFaultState)
{
    auto axis = makeAxis();
    EXPECT_FALSE(axis->isEnabled());
    // Clearing without a fault is allowed and changes nothing here.
    axis->clearFault();
    EXPECT_FALSE(axis->isInFaultState());
    axis->enable();
    EXPECT_TRUE(axis->isEnabled());

    axis->moveWithVelocity(60000);
    // Entering the fault state stops the move, records error 1 and queues an event that carries
    // the same number.
    axis->setToFaultState();
    EXPECT_TRUE(axis->isInFaultState());
    EXPECT_TRUE(axis->isStopped());
    EXPECT_EQ(1u, axis->readLastDevErr());
    EXPECT_EQ("Simulated Drive Error", axis->getDevErrMsg(0));
    std::shared_ptr<Orx::CEvent> event;
    // Fatal on failure, because the event pointer is dereferenced next.
    ASSERT_TRUE(environment()->readEventQueue(event));
    EXPECT_EQ(1u, event->getData1());

    CLogCapture sim("SimLogger");
    axis->enable();
    // Neither call leaves the fault state; each one logs its own message instead.
    axis->disable();
    EXPECT_TRUE(axis->isInFaultState());
    EXPECT_EQ(1, sim.count("Cannot enable X, because it's in fault state"));
    EXPECT_EQ(1, sim.count("Axis X, in fault state."));
    axis->clearFault();
    EXPECT_FALSE(axis->isInFaultState());
    // Clearing the fault does not bring back the enabled state from before it.
    EXPECT_FALSE(axis->isEnabled());
    EXPECT_EQ(0u, axis->readLastDevErr());
    // Moves run in every enable state.
    axis->moveToPos(2048, 60000);
    axis->advance(1);
    EXPECT_EQ(2048, axis->readDevicePositionCounter());
}

TEST_F(SimAxis, MinPositionAboveMaxPositionIsRefused)
{
    // Built by hand instead of through makeAxis, because the exception from setProperties has to
    // occur inside the check.
    auto axis = std::make_unique<CSteppedAxis>("X");
    boost::property_tree::ptree entry = axisEntry("X");
    entry.put("MinPosition", 10);
    entry.put("MaxPosition", 5);
    EXPECT_EQ("X caused exception: MinPosition > MaxPosition",
              simMessageOf<Orx::CConfigurationException>([&] { axis->setProperties(entry); }));
    // Equal limits are accepted; only a minimum above the maximum is an error.
    entry.put("MaxPosition", 10);
    EXPECT_NO_THROW(axis->setProperties(entry));
}

TEST_F(SimAxis, WithTheBusDownQueriesAreRefusedButTheProfileIsStored)
{
    auto axis = makeAxis();
    // makeAxis has connected the bus, so it is taken down again here.
    simBus()->disconnect();
    EXPECT_EQ(notConnectedText(),
              simMessageOf<Orx::CDeviceAccessException>([&] { axis->isStopped(); }));
    EXPECT_THROW(axis->moveToPos(10, 1), Orx::CDeviceAccessException);
    EXPECT_THROW(axis->connectToDevice(), Orx::CDeviceAccessException);
    // Storing a profile and looking up an error text work without the bus.
    EXPECT_NO_THROW(axis->setMotionProfile(1.0, 2.0));
    EXPECT_EQ("Simulated Drive Error", axis->getDevErrMsg(7));
}

TEST_F(SimAxis, AnAxisOnNoSimulatedBusIsRefusedLikeADisconnectedOne)
{
    // Never added to a bus, so simBus() returns null and the axis answers like one whose bus is
    // down.
    CSteppedAxis axis("Loose");
    EXPECT_EQ(nullptr, axis.simBus());
    EXPECT_THROW(axis.moveToPos(10, 1), Orx::CDeviceAccessException);
    EXPECT_THROW(axis.isStopped(), Orx::CDeviceAccessException);
}

TEST_F(SimAxis, CarriesSimulatedIoNamedAfterIt)
{
    boost::property_tree::ptree entry = axisEntry("X");
    // 0x5 sets bits 0 and 2 of the digital inputs.
    entry.put("DigitalInStates", "0x5");
    entry.put("AnalogInValues.Channel1", "2.5");
    auto axis = makeAxis(entry);
    ASSERT_NE(nullptr, axis->digitalIn());
    // The names are the axis name followed by a fixed suffix, so other code can find these devices
    // by name.
    EXPECT_EQ(axis->digitalIn(), Orx::IDigitalInInterface::NameServer.lookup("XDigitalIn"));
    EXPECT_EQ(axis->digitalOut(), Orx::IDigitalOutInterface::NameServer.lookup("XDigitalOut"));
    EXPECT_EQ(axis->analogIn(), Orx::IAnalogInInterface::NameServer.lookup("XAnalogIn"));
    EXPECT_TRUE(Orx::IAnalogOutInterface::NameServer.isRegistered("XAnalogOut"));
    EXPECT_EQ(axis->device(), axis->analogIn()->device());
    EXPECT_EQ(0x5u, axis->digitalIn()->getInputs());
    // Reads carry noise from -5.0 to +4.9 around the configured 2.5, so the value lies between
    // -2.5 and 7.4.
    const double value = axis->analogIn()->readInput(1);
    EXPECT_GE(value, 2.5 - 5.0);
    EXPECT_LE(value, 2.5 + 4.9);
    // The axis's own input already holds this name, so a second one is refused.
    EXPECT_THROW(Orx::CSimAnalogIn("XAnalogIn", nullptr), Orx::CConfigurationException);
}

TEST_F(SimAxis, FactoryBuildsAnAxisOnTheSimulatedBusInClientUnits)
{
    std::unique_ptr<Orx::IDeviceInterface> device(
        Orx::CSimAxisFactory().createObject(axisEntry("Y")));
    // The factory returns a general device pointer; the cast confirms the concrete type and is
    // checked before the test goes on.
    auto* axis = dynamic_cast<CSimAxis*>(device.get());
    ASSERT_NE(nullptr, axis);
    // The factory has placed the axis on the bus itself; no addDevice call is made here.
    EXPECT_EQ("SimulatedBus", device->getBus()->getName());
    EXPECT_EQ("Orx::CSimAxis", Orx::CSimAxisFactory().getTypeName());
    EXPECT_EQ(nullptr, device->getObjectDictionaryInterface());
}

} // namespace
