// Tests of what every pump shares: the base unit converter, the range
// exceptions, the "Valve" key, and the time-triggered dosage.
#include "orlix/device/pump/IPumpInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/pump/FlowOutOfRangeException.h"
#include "orlix/device/pump/IPumpContainerInterface.h"
#include "orlix/device/pump/PeristalticPump.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/device/pump/SyringeLevelOutOfRangeException.h"
#include "orlix/device/pump/TimeTriggeredDosage.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/FakeValve.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Orx::SiUnits::CUnit;
using OrxTest::CAxisCommand;
using OrxTest::CFakeAxis;

TEST(PumpSiUnitsTest, BaseUnitsAndConversions)
{
    Orx::CPumpSiUnits units;
    EXPECT_EQ(units.volumeUnit(), CUnit(-3, 68, 1));
    EXPECT_EQ(units.flowUnit(), CUnit(-3, 68, 60));
    EXPECT_EQ(units.flowAccelerationUnit(), CUnit(-3, 68, 1));
    EXPECT_EQ(units.flowDecelerationUnit(), CUnit(-3, 68, 1));
    EXPECT_DOUBLE_EQ(units.deviceToFlowUnit(units.flowToDeviceUnit(3.5)), 3.5);
    units.setFlowUnit(CUnit(-6, 68, 1));
    // The base converter passes 3.5 through unchanged even in the new unit, so choosing a unit
    // does not scale values here.
    EXPECT_DOUBLE_EQ(units.flowToDeviceUnit(3.5), 3.5);
    // The change rate unit follows the flow unit that was just set, until setFlowChangeRateUnit
    // sets acceleration and deceleration together.
    EXPECT_EQ(units.adequateFlowChangeRateUnit(), CUnit(-6, 68, 1));
    units.setFlowChangeRateUnit(CUnit(0, 68, 60));
    EXPECT_EQ(units.flowAccelerationUnit(), CUnit(0, 68, 60));
    EXPECT_EQ(units.flowDecelerationUnit(), CUnit(0, 68, 60));
    // A third number of 0 would mean a flow per zero time. The setter throws before it stores
    // anything, so the unit set above is still in place.
    EXPECT_THROW(units.setFlowUnit(CUnit(-3, 68, 0)), std::invalid_argument);
    EXPECT_EQ(units.flowUnit(), CUnit(-6, 68, 1));
}

TEST(PumpExceptionsTest, DefaultMessages)
{
    // The arguments are minimum, value and maximum, so 5 lies outside 0 to 1. An empty message
    // selects the default text. rfind with position 0 returns 0 just when the string starts with
    // the given text.
    const Orx::CFlowOutOfRangeException flow(0, 5, 1, "");
    EXPECT_EQ(std::string(flow.what()).rfind("Flow rate out of range", 0), 0u);
    const Orx::CSyringeLevelOutOfRangeException level(0, 5, 1, "");
    EXPECT_EQ(std::string(level.what()).rfind("Syringe level out of range", 0), 0u);
    const Orx::CFlowOutOfRangeException given(0, 5, 1, "Too fast.");
    EXPECT_EQ(std::string(given.what()).rfind("Too fast.", 0), 0u);
    // Both the type and the value have to survive the view as a standard exception, since a
    // handler for std::range_error sees no more than what() offers.
    const std::range_error& base = level;
    EXPECT_NE(std::string(base.what()).find("Value 5"), std::string::npos);
}

// A peristaltic pump stands in for pumps in general here, as a concrete class is needed to
// exercise the shared behaviour. The empty property tree leaves the drive on its defaults.
class PumpBaseTest : public ::testing::Test
{
protected:
    PumpBaseTest()
    {
        axis.setProperties(boost::property_tree::ptree());
        pump = std::make_unique<Orx::CPeristalticPump>(&axis, "BasePump");
    }

    CFakeAxis axis{"BaseDrive"};
    std::unique_ptr<Orx::CPeristalticPump> pump;
};

TEST_F(PumpBaseTest, NewPumpIsInFlowMode)
{
    // The counter moves after the pump was built and without a pump command. With no dosage
    // started there is no starting point to subtract, so dosed and accumulated volume agree.
    axis.setRawCounter(2048 * 3);
    EXPECT_TRUE(pump->isFlowMode());
    EXPECT_DOUBLE_EQ(pump->targetVolume(), 0.0);
    EXPECT_DOUBLE_EQ(pump->dosedVolume(), pump->accumulatedVolume());
    // A pump without a syringe still hands out a container object instead of null. Its maximum of
    // -1 cannot be mistaken for a real volume.
    EXPECT_EQ(pump->container()->maximumVolume_ml(), -1.0);
}

TEST_F(PumpBaseTest, AspirateIsDispenseOfTheNegatedVolume)
{
    pump->aspirate(2.0, 60.0);
    pump->dispense(-2.0, 60.0);
    const auto commands = axis.commands();
    // ASSERT ends the test here if a command is missing, as the indexing below would otherwise
    // read past the end of the vector.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_DOUBLE_EQ(commands[0].value, -2.0);
    EXPECT_DOUBLE_EQ(commands[1].value, -2.0);
    EXPECT_DOUBLE_EQ(commands[0].velocity, commands[1].velocity);
}

TEST_F(PumpBaseTest, ValveKey)
{
    OrxTest::CFakeValve valve("PumpValve");
    boost::property_tree::ptree entry;
    // An entry without the "Valve" key is accepted and leaves the pump without a valve.
    pump->setProperties(entry);
    EXPECT_FALSE(pump->hasValve());
    EXPECT_EQ(pump->valve(), nullptr);
    entry.put("Valve", "PumpValve");
    pump->setProperties(entry);
    EXPECT_EQ(pump->valve(), &valve);
    // An empty name keeps the valve, an unknown one is refused.
    entry.put("Valve", "");
    pump->setProperties(entry);
    EXPECT_EQ(pump->valve(), &valve);
    entry.put("Valve", "NoSuchValve");
    try {
        pump->setProperties(entry);
        FAIL() << "accepted";
    } catch (const Orx::CConfigurationException& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Object NoSuchValve is not registered on this name server ", 0),
                  0u);
    }
    // The lookup failed before the pointer was replaced, so the pump still has the valve from the
    // last good entry.
    EXPECT_EQ(pump->valve(), &valve);
}

TEST_F(PumpBaseTest, FlowWithUnit)
{
    // 1 ml/s is 60 ml/min, 60 rpm with a 1 ml tube.
    pump->generateFlow(Orx::SiUnits::CValueWithUnit(1.0, -3, 68, 1));
    EXPECT_DOUBLE_EQ(axis.lastCommand().velocity, 60.0);
    // The fake is not clocked here, so nothing is running any more when the flow is read and the
    // current flow is 0, although the drive did receive 60 rpm.
    EXPECT_DOUBLE_EQ(pump->currentFlowWithUnit(CUnit(-3, 68, 1), Orx::FLOW_TARGET).value(), 0.0);
}

TEST_F(PumpBaseTest, DosageExecutedTwicePumpsTwice)
{
    // Building the dosage sends nothing to the drive. It keeps pump, volume and flow until it is
    // executed, and a copy refers to the same pump, which the fixture's unique_ptr goes on owning.
    Orx::CTimeTriggeredDosage dosage(pump.get(), -1.5, 30.0);
    const Orx::CTimeTriggeredDosage copy = dosage;
    EXPECT_EQ(copy.pump(), pump.get());
    dosage.executeTimeTriggeredAction();
    dosage.executeTimeTriggeredAction();
    const auto commands = axis.commands();
    ASSERT_EQ(commands.size(), 2u);
    // Both executions send the same relative move, so the pump doses -1.5 ml twice. An absolute
    // target would make the second run do nothing.
    for (const CAxisCommand& command : commands) {
        EXPECT_EQ(command.kind, CAxisCommand::MOVE_DISTANCE);
        EXPECT_DOUBLE_EQ(command.value, -1.5);
        EXPECT_DOUBLE_EQ(command.velocity, 30.0);
    }
    dosage.setVolume(1.0);
    // The setter takes the negative flow without complaint. The pump's own range check refuses it
    // at execution, before a third command reaches the drive.
    dosage.setFlow(-1.0);
    EXPECT_THROW(dosage.executeTimeTriggeredAction(), Orx::CFlowOutOfRangeException);
    EXPECT_EQ(axis.commands().size(), 2u);
    // A null pump is likewise accepted at construction and reported on execution.
    Orx::CTimeTriggeredDosage noPump(nullptr, 1.0, 1.0);
    EXPECT_THROW(noPump.executeTimeTriggeredAction(), Orx::CNullPointerException);
}

} // namespace
