// Tests of the continuous-flow parameters and the valve adapter: slot access
// and its index errors, the valve configuration checks, the limits derived
// from two syringe pumps on fake axes (also with an empty slot), and the
// adapter's switching, toggling and range errors.
#include "orlix/device/pump/DuofluxParam.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/pump/DuofluxTiming.h"
#include "orlix/device/pump/DuofluxValve.h"
#include "orlix/device/pump/Syringe.h"
#include "orlix/device/pump/SyringePumpWithDrive.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/FakeValve.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace DuofluxParamTests {

namespace {

using Orx::CDuofluxParam;
using Orx::CDuofluxValve;
using Orx::stValveConfig;
using Orx::SiUnits::CUnit;
using Orx::SiUnits::CValueWithUnit;
using OrxTest::CFakeAxis;
using OrxTest::CFakeValve;
using OrxTest::CLogCapture;

// Scale between the travel in millimetres and the raw counts of the fake axis: 10 mm are 20480
// counts.
constexpr int kCountsPerMm = 2048;
// Serves as millilitres for volumes and as millilitres per second for flows. The third argument is
// the time base in seconds: with 60 in its place a flow reads per minute.
const CUnit kMl(-3, 68, 1);

// A syringe pump on a fake axis of 10 mm travel at 100 mm/s.
struct CSyringeOnAxis
{
    // The syringe volume is mlPerMm times the 10 mm travel, so 0.5 gives 5 ml. The axis gets its
    // limits before the pump is built on it.
    CSyringeOnAxis(const std::string& name, double mlPerMm)
        : axis("Drive" + name)
    {
        boost::property_tree::ptree entry;
        entry.put("MaxPosition", 10 * kCountsPerMm);
        entry.put("MinPosition", 0);
        entry.put("MaxVelocity", 6000000);
        entry.put("MaxAcceleration", 500);
        axis.setProperties(entry);
        axis.setRawCounter(10 * kCountsPerMm);
        pump = std::make_unique<Orx::CSyringePumpWithDrive>(&axis, name);
        pump->setSyringe(Orx::CSyringe::fromMillilitersPerMillimeter(mlPerMm, 10.0));
    }

    // Declared before the pump, which keeps a pointer to it, so that it is destroyed after the
    // pump.
    CFakeAxis axis;
    std::unique_ptr<Orx::CSyringePumpWithDrive> pump;
};

TEST(DuofluxParamTest, SlotsAndTheirIndexErrors)
{
    CSyringeOnAxis a("ParamA", 1.0);
    CSyringeOnAxis b("ParamB", 0.5);
    CDuofluxParam p;
    EXPECT_EQ(p.switchingMode(), Orx::Duoflux::SWITCH_WITHOUT_PRESSURIZING);
    EXPECT_EQ(p.safetyDuration_s(), 2.0);
    EXPECT_EQ(p.refillFlow(), CValueWithUnit(0.0, CUnit(0, 1, 1)));
    p.setPump(0, a.pump.get());
    p.setPump(1, b.pump.get());
    EXPECT_EQ(p.pumpForIndex(0), a.pump.get());
    // Reading is lenient where writing is strict: an index above the range gives the second slot
    // and a negative one the first, while setPump() throws.
    EXPECT_EQ(p.pumpForIndex(7), b.pump.get());
    EXPECT_EQ(p.pumpForIndex(-3), a.pump.get());
    EXPECT_EQ(p.indexOfPump(a.pump.get()), 0);
    // Whatever is not the pump of slot 0 yields 1, even a null pointer, so the result does not
    // prove that the pump is known.
    EXPECT_EQ(p.indexOfPump(nullptr), 1);
    EXPECT_EQ(p.configForOtherPump(a.pump.get()).pump, b.pump.get());

    CLogCapture log("ExceptionLogger");
    try {
        p.setPump(2, a.pump.get());
        FAIL() << "accepted";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Invalid pump index 2");
    }
    // The exception is logged exactly once with its type and text, besides being thrown.
    EXPECT_EQ(log.count("Exception std::range_error thrown: Invalid pump index 2"), 1);
    // The refused call left the slots as they were.
    EXPECT_EQ(p.pumpForIndex(1), b.pump.get());

    stValveConfig config;
    try {
        p.setValveConfig(0, 2, config);
        FAIL() << "accepted";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Invalid valve index 2");
    }
    // The pump index is reported first.
    try {
        p.setValveConfig(3, 2, config);
        FAIL() << "accepted";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Invalid pump index 3");
    }
}

TEST(DuofluxParamTest, ValveConfigurationChecksEachIndexInTurn)
{
    CFakeValve valve("ParamValve4", 4);
    stValveConfig config;
    EXPECT_EQ(config.valve, nullptr);
    EXPECT_EQ(config.positionIndices[0], -1);
    CLogCapture log("ExceptionLogger");
    try {
        // The valve has positions 0 to 3. The valve is stored first, then the aspirating,
        // dispensing and closed indices are checked and stored in turn, so the refused 4 leaves
        // the valve and the first index set and the last two at -1.
        config.setValve(&valve, 0, 4, 1);
        FAIL() << "accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Dispensing position index 4 out of range [0-4]");
    }
    EXPECT_EQ(log.count("Exception std::out_of_range thrown: Dispensing position index 4 out of "
                        "range [0-4]"),
              1);
    EXPECT_EQ(config.valve, &valve);
    EXPECT_EQ(config.positionIndices[0], 0);
    EXPECT_EQ(config.positionIndices[1], -1);
    EXPECT_EQ(config.positionIndices[2], -1);

    EXPECT_THROW(config.setValvePositionIndex(Orx::Duoflux::CLOSED_POSITION, 4), std::out_of_range);
    // Position 3 is the last one that a valve with four positions accepts.
    config.setValvePositionIndex(Orx::Duoflux::CLOSED_POSITION, 3);
    EXPECT_EQ(config.positionIndices[2], 3);
    // Without a valve nothing is checked.
    stValveConfig bare;
    bare.setValvePositionIndex(Orx::Duoflux::ASPIRATING_POSITION, 9);
    EXPECT_EQ(bare.positionIndices[0], 9);
}

TEST(DuofluxParamTest, LimitsComeFromTheSmallerAndLargerSyringePump)
{
    CSyringeOnAxis a("LimitA", 1.0);  // 10 ml, 100 mm/s = 6000 ml/min
    CSyringeOnAxis b("LimitB", 0.5);  // 5 ml, 3000 ml/min
    CDuofluxParam p;
    p.setPump(0, a.pump.get());
    // A stroke needs both syringes, so with one pump it is zero.
    EXPECT_EQ(p.volumeStroke(kMl), 0.0);
    p.setPump(1, b.pump.get());
    // The smaller syringe limits the stroke: 5 ml out of 10 ml and 5 ml.
    EXPECT_DOUBLE_EQ(p.volumeStroke(kMl), 5.0);
    // The slower pump limits the flow: 3000 ml/min are 50 ml/s.
    EXPECT_DOUBLE_EQ(p.maximumSyringePumpFlow(kMl), 50.0);
    EXPECT_DOUBLE_EQ(p.maximumSyringePumpFlow(CUnit(-3, 68, 60)), 3000.0);
    // Follows from the axis limits; the test takes the value as given and checks only how the
    // other results build on it.
    const double rate = p.maxFlowChangeRate(kMl);
    ASSERT_GT(rate, 0.0);
    EXPECT_DOUBLE_EQ(p.maximumFlowAcceleration(kMl), rate);
    // With no cross-flow duration set, it is the time needed to ramp up to the maximum flow, 50
    // ml/s. A set duration replaces this, as the next lines show.
    EXPECT_DOUBLE_EQ(p.realCrossFlowDuration_s(), 50.0 / rate);
    p.setCrossFlowDuration_s(1.5);
    EXPECT_DOUBLE_EQ(p.realCrossFlowDuration_s(), 1.5);
    // A change of 3 ml/s spread over the cross flow of 1.5 s is 2 ml/s per second.
    EXPECT_DOUBLE_EQ(p.flowChangeRate_ml_s2(3.0), 2.0);
    // A stroke of 5 ml at 2 ml/s lasts 2.5 s, of which the cross flow takes 1.5 s.
    EXPECT_DOUBLE_EQ(p.constantFlowDuration_s(2.0), 2.5 - 1.5);

    EXPECT_EQ(p.refillSecondsForVolume(0.0), 0.0);
    EXPECT_EQ(p.refillSecondsForVolume(3.0), 0.0);  // no refill flow yet
    p.setRefillFlow(CValueWithUnit(2.0, kMl));
    // 3 ml at 2 ml/s take 1.5 s, and the ramp to the refill flow adds 2 / rate.
    EXPECT_DOUBLE_EQ(p.refillSecondsForVolume(3.0), 2.0 / rate + 1.5);
    // The same sum for a whole stroke: 5 ml at 2 ml/s take 2.5 s.
    EXPECT_DOUBLE_EQ(p.refillTime_s(), 2.0 / rate + 2.5);
    EXPECT_EQ(p.refillVolume(kMl), CValueWithUnit(5.0, kMl));
    // One syringe must last while the other refills: the 5 ml stroke is divided by the safety time
    // of 2 s, the refill time and the cross flow of 1.5 s.
    EXPECT_DOUBLE_EQ(p.maximumFlow(kMl), 5.0 / (2.0 + p.refillTime_s() + 1.5));
    // The overlap counts twice, so 0.5 s lengthens the divisor by 1 s.
    p.setOverlapDuration_s(0.5);
    EXPECT_DOUBLE_EQ(p.maximumFlow(kMl), 5.0 / (2.0 + p.refillTime_s() + 1.5 + 1.0));

    // A duration of 0.1 s is shorter than the cross flow alone and needs no fill level.
    EXPECT_EQ(p.minDispenseFillLevelForDuration_ml(2.0, 0.1), 0.0);
    // Time of the ramp up to 2 ml/s. The expected level adds the constant part, 10 s less ramp and
    // cross flow, to half the flow over each of those two, since the flow rises or falls evenly
    // there.
    const double t = 2.0 / rate;
    EXPECT_DOUBLE_EQ(p.minDispenseFillLevelForDuration_ml(2.0, 10.0),
                     (10.0 - t - 1.5) * 2.0 + 0.5 * t * 2.0 + 0.5 * 1.5 * 2.0);

    // Without pressurizing the volume is ignored, so the full 5 ml stay dispensable.
    p.pumpConfigForIndex(0).pressurizingVolume_ml = 1.0;
    EXPECT_DOUBLE_EQ(p.dispensableVolume(kMl), 5.0);
    EXPECT_EQ(p.safePressurizingVolume(0, kMl), 0.0);
    p.setSwitchingMode(Orx::Duoflux::SWITCH_WITH_PRESSURIZING);
    EXPECT_DOUBLE_EQ(p.dispensableVolume(kMl), 5.0);  // 10 - 3 is still above 5
    // Three times the pressurizing volume is held back: 5 - 3 * 1 leaves 2 ml in the smaller
    // syringe, which now limits the result.
    p.pumpConfigForIndex(1).pressurizingVolume_ml = 1.0;
    EXPECT_DOUBLE_EQ(p.dispensableVolume(kMl), 2.0);
    EXPECT_DOUBLE_EQ(p.safePressurizingVolume(1, kMl), 3.0);

    // Zero flow gives a duration of zero instead of a division by zero.
    EXPECT_EQ(CDuofluxParam::dosingProfileDuration_s(1.0, 0.0, 1.0), 0.0);
    // 4 ml at 2 ml/s take 2 s, and reaching 2 ml/s at 1 ml/s per second adds another 2 s.
    EXPECT_DOUBLE_EQ(CDuofluxParam::dosingProfileDuration_s(4.0, 2.0, 1.0), 4.0);
    // 6000 ml/min of the pump's flow unit is 100 ml/s.
    EXPECT_DOUBLE_EQ(CDuofluxParam::toFlowUnit(6000.0, a.pump.get(), kMl), 100.0);
    // 2 ml in the pump's volume unit are 2000 in a unit a thousand times smaller.
    EXPECT_DOUBLE_EQ(CDuofluxParam::toVolumeUnit(2.0, a.pump.get(), CUnit(-6, 68, 1)), 2000.0);
}

// An empty slot must not turn a limit into an infinity or a NaN, through
// which every flow would pass the range checks.
TEST(DuofluxParamTest, AnEmptySlotGivesFiniteZeroLimits)
{
    CDuofluxParam empty;
    EXPECT_EQ(empty.realCrossFlowDuration_s(), 0.0);
    // With a cross flow of zero, dividing the flow change by it would give infinity.
    EXPECT_EQ(empty.flowChangeRate_ml_s2(1.0), 0.0);
    EXPECT_EQ(empty.maximumFlow(kMl), 0.0);
    // With neither ramp nor cross flow the level is just flow times duration, 1 ml/s for 5 s.
    EXPECT_EQ(empty.minDispenseFillLevelForDuration_ml(1.0, 5.0), 5.0 - 0.5 * 0.0);
    EXPECT_FALSE(empty.hasBothPumps());

    CSyringeOnAxis a("HalfA", 1.0);
    CDuofluxParam half;
    // Only slot 0 is filled: the limits that need both pumps must still come out finite.
    half.setPump(0, a.pump.get());
    EXPECT_EQ(half.maximumFlow(kMl), 0.0);
    EXPECT_TRUE(std::isfinite(half.constantFlowDuration_s(1.0)));
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so both helpers
// have to sort out such values before the conversion. Fractions are cut off, not rounded.
TEST(DuofluxTimingTest, PlannedTimesBecomeFiniteNonNegativeIntervals)
{
    using Orx::Duoflux::sleepInterval;
    using Orx::Duoflux::timerInterval;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(timerInterval(1500.7), 1500);
    EXPECT_EQ(timerInterval(-20.0), 0);
    EXPECT_EQ(timerInterval(nan), 0);
    EXPECT_EQ(timerInterval(-inf), 0);
    // An infinite time becomes the longest interval, as does 1e12, which exceeds the range of int.
    EXPECT_EQ(timerInterval(inf), INT_MAX);
    EXPECT_EQ(timerInterval(1e12), INT_MAX);
    EXPECT_EQ(sleepInterval(120.9, 500.0), 120u);
    // The second argument is the upper limit of the sleep; a negative limit allows no sleep.
    EXPECT_EQ(sleepInterval(900.0, 500.0), 500u);
    EXPECT_EQ(sleepInterval(900.0, -5.0), 0u);
    EXPECT_EQ(sleepInterval(nan, 500.0), 0u);
    // Unlike the timer interval, an infinite sleep becomes zero and not the limit of 500.
    EXPECT_EQ(sleepInterval(inf, 500.0), 0u);
    EXPECT_EQ(sleepInterval(-3.0, 500.0), 0u);
}

class DuofluxValveTest : public ::testing::Test
{
protected:
    // The indices stand for aspirating, dispensing and closed. Both configurations map them
    // differently, so a mix-up of valves or positions shows in the recorded switches.
    DuofluxValveTest()
    {
        first.setValve(&valveA, 0, 1, 0);
        second.setValve(&valveB, 2, 0, 1);
    }

    CFakeValve valveA{"AdapterValveA", 2};
    CFakeValve valveB{"AdapterValveB", 3};
    stValveConfig first;
    stValveConfig second;
    CDuofluxValve adapter{"Duo_Valve1"};
};

TEST_F(DuofluxValveTest, SwitchesEachRealValveToItsPosition)
{
    EXPECT_EQ(Orx::IValve::NameServer.lookup("Duo_Valve1"), &adapter);
    // The value -2 means that no position has been set yet, as opposed to -1, which can be asked
    // for.
    EXPECT_EQ(adapter.actualValvePosition(), -2);
    EXPECT_EQ(adapter.numberOfValvePositions(), 3);
    adapter.setConfig(0, first);
    adapter.setConfig(1, second);
    // Setting a configuration only stores it; no valve moves before the first switch.
    EXPECT_TRUE(valveA.switches().empty());
    // The logical dispensing position is 1 on the first valve and 0 on the second.
    adapter.switchToPosition(Orx::Duoflux::DISPENSING_POSITION);
    EXPECT_EQ(valveA.switches(), std::vector<int>({1}));
    EXPECT_EQ(valveB.switches(), std::vector<int>({0}));
    EXPECT_EQ(adapter.actualValvePosition(), 1);
    // Position -1 is accepted and recorded but moves no real valve.
    adapter.switchToPosition(-1);
    EXPECT_EQ(valveA.switches().size(), 1u);
    EXPECT_EQ(adapter.actualValvePosition(), -1);
    EXPECT_TRUE(adapter.isSwitchingPositionReached());
}

TEST_F(DuofluxValveTest, RangeErrorsLeaveEverythingAsItWas)
{
    CLogCapture log("ExceptionLogger");
    try {
        adapter.switchToPosition(3);
        FAIL() << "accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Duo_Valve1: Valve position index 3 out of range [0-3].");
    }
    EXPECT_EQ(log.count("Exception std::out_of_range thrown: Duo_Valve1: Valve position index 3 "
                        "out of range [0-3]."),
              1);
    // Although -2 is the initial value it cannot be requested; -1 is the lowest position accepted.
    EXPECT_THROW(adapter.switchToPosition(-2), std::out_of_range);
    EXPECT_EQ(adapter.actualValvePosition(), -2);
    for (int index : {2, -1}) {
        try {
            adapter.setConfig(index, first);
            FAIL() << "accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Duo_Valve1: Valve index " + std::to_string(index) + " out of range [0-1].");
        }
    }
    // Neither refused index was turned into a valid slot: slot 0 is still without a valve.
    EXPECT_EQ(adapter.config(0).valve, nullptr);
}

// Slot 0 has no valve, so switching passes over it and moves only the second valve, whose
// aspirating position is 2.
TEST_F(DuofluxValveTest, AnUnsetConfigurationIsSkipped)
{
    adapter.setConfig(1, second);
    adapter.switchToPosition(Orx::Duoflux::ASPIRATING_POSITION);
    EXPECT_TRUE(valveA.switches().empty());
    EXPECT_EQ(valveB.switches(), std::vector<int>({2}));
}

TEST_F(DuofluxValveTest, ToggleWrapsAndNamedPositionsMapToLogicalOnes)
{
    adapter.setConfig(0, first);
    adapter.toggle();  // from the initial -2 to -1: nothing switches
    EXPECT_EQ(adapter.actualValvePosition(), -1);
    EXPECT_TRUE(valveA.switches().empty());
    adapter.toggle();
    EXPECT_EQ(adapter.actualValvePosition(), 0);
    EXPECT_EQ(valveA.switches(), std::vector<int>({0}));
    // Three more steps run through 1 and 2 and back to 0: the wrap leads to the first real
    // position, not to -1.
    adapter.toggle();
    adapter.toggle();
    adapter.toggle();
    EXPECT_EQ(adapter.actualValvePosition(), 0);

    // Several named positions share a logical one: inlet and reservoir mean aspirating, outlet and
    // application dispensing. The open position has no counterpart and gives -1.
    EXPECT_EQ(adapter.namedPositionIndex(Orx::VALVE_IN), 0);
    EXPECT_EQ(adapter.namedPositionIndex(Orx::VALVE_RES), 0);
    EXPECT_EQ(adapter.namedPositionIndex(Orx::VALVE_OUT), 1);
    EXPECT_EQ(adapter.namedPositionIndex(Orx::VALVE_APP), 1);
    EXPECT_EQ(adapter.namedPositionIndex(Orx::VALVE_CLOSED), 2);
    EXPECT_EQ(adapter.namedPositionIndex(Orx::VALVE_OPEN), -1);
}

// A real valve that refuses the position passes its error through; the
// actual position stays.
TEST_F(DuofluxValveTest, AFailingRealValvePassesItsError)
{
    struct CRefusingValve : CFakeValve
    {
        CRefusingValve() : CFakeValve("AdapterRefusing", 2) {}
        void switchToPosition(int position) override
        {
            // An unset position index is -1, which this valve refuses.
            if (position < 0)
                throw std::out_of_range("no position");
            CFakeValve::switchToPosition(position);
        }
    } refusing;
    stValveConfig refused;
    // Assigned directly rather than through setValve(), so all position indices stay at -1.
    refused.valve = &refusing;
    adapter.setConfig(0, first);
    adapter.setConfig(1, refused);
    EXPECT_THROW(adapter.switchToPosition(0), std::out_of_range);
    // The slots are switched in order and nothing is undone: the first valve has already moved
    // when the second throws. The adapter's position is recorded only after both succeed, so it
    // stays at -2.
    EXPECT_EQ(valveA.switches(), std::vector<int>({0}));
    EXPECT_EQ(adapter.actualValvePosition(), -2);
}

} // namespace

} // namespace DuofluxParamTests
