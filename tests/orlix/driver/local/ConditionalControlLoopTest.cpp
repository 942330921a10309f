// The conditional loop: limits, threshold hysteresis, "no limit", the tripped
// state across enable and parameter changes, configuration and sets.
#include "orlix/common/PropertyTree.h"
#include "tests/orlix/driver/local/LoopTestDoubles.h"
#include "tests/support/LogCapture.h"

#include "orlix/common/Exceptions.h"
#include "orlix/driver/local/controller/controlloop/ConditionalControlLoop.h"
#include "orlix/driver/local/controller/controlloop/TwoLevelParameters.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>

using namespace OrxTest;
using Orx::CConditionalControlLoop;
using Orx::CConditionalParameters;

namespace {

// Drives a conditional control loop one cycle at a time with chosen actual values and checks what
// it puts out. Within the limits the loop passes its setpoint, here 40; beyond a limit it trips
// and puts out the disabled value, here -1, until the actual value is inside by more than the
// threshold. The tripped state lives in the loop from one cycle to the next, so the order of
// cycle() calls within a test matters. configuration() builds the tree, where a null argument
// leaves that attribute out altogether, and CConditional turns the tree into a loop with a
// recorded output.
boost::property_tree::ptree configuration(const char* lower = "10", const char* upper = "90",
                                          const char* threshold = "5")
{
    boost::property_tree::ptree tree;
    tree.put("Parameters.<xmlattr>.SampleTime_ms", "100");
    tree.put("Parameters.<xmlattr>.Setpoint", "40");
    if (lower)
        tree.put("Parameters.<xmlattr>.LowerLimit", lower);
    if (upper)
        tree.put("Parameters.<xmlattr>.UpperLimit", upper);
    if (threshold)
        tree.put("Parameters.<xmlattr>.Threshold", threshold);
    // This has to be a whole number; the configuration test gets ptree_bad_data for "2.5".
    tree.put("Parameters.<xmlattr>.U_Disabled", "-1");
    return tree;
}

struct CConditional : CConfiguredLoop<CConditionalControlLoop>
{
    // The default argument gives a plain CConditional the limits 10 and 90 and the threshold 5.
    explicit CConditional(const boost::property_tree::ptree& tree = configuration())
        : CConfiguredLoop(tree)
    {
    }
};

} // namespace

TEST(ConditionalLoop, TripsBeyondALimitAndReturnsInsideByMoreThanTheThreshold)
{
    // Limits 10 and 90, threshold 5, setpoint 40, DisabledU -1.
    CConditional t;
    // 90.0 lies on the limit and passes, 90.5 trips. 85.0 is exactly 90 - 5 and stays tripped,
    // 84.9 returns. The lower side mirrors this: 10.0 passes, 9.9 trips, 15.0 stays tripped and
    // 15.1 returns.
    const struct
    {
        double y;
        double u;
    } steps[] = {{90.0, 40.0}, {90.5, -1.0}, {85.0, -1.0}, {84.9, 40.0}, {10.0, 40.0}, {9.9, -1.0},
                 {15.0, -1.0}, {15.1, 40.0}};
    for (const auto& s : steps)
        EXPECT_EQ(s.u, t.cycle(s.y)) << s.y;
    // Eight cycles give five writes, because the output drops a value equal to the one before.
    EXPECT_EQ((std::vector<double>{40.0, -1.0, 40.0, -1.0, 40.0}), t.output->writes());
}

TEST(ConditionalLoop, UnconfiguredLimitsAreNoLimits)
{
    // Without a lower limit even -1e12 passes, while the upper limit still trips at 91.
    CConditional onlyUpper(configuration(nullptr, "90", nullptr));
    EXPECT_EQ(40.0, onlyUpper.cycle(-1e12));
    EXPECT_EQ(-1.0, onlyUpper.cycle(91.0));
    EXPECT_EQ(40.0, onlyUpper.cycle(89.0));   // threshold 0: strictly inside is enough
    CConditional none(configuration(nullptr, nullptr, nullptr));
    for (double y : {-1e12, 0.0, 4294967296.0, 1e300})
        EXPECT_EQ(40.0, none.cycle(y));
    // Unreadable text for a limit or the threshold is treated as absent and does not throw, unlike
    // an unreadable U_Disabled.
    CConditional unreadable(configuration("low", "90", "x"));
    EXPECT_EQ(CConditionalParameters::NoLimit, unreadable.loop->parameters().getLowerLimit());
    EXPECT_EQ(0.0, unreadable.loop->parameters().getThreshold());
}

TEST(ConditionalLoop, ZeroThresholdAndValuesExactlyOnALimit)
{
    // With threshold 0 the state alone decides what 90.0 gives: it passes before the trip at 95.0
    // and is held at -1 after it.
    CConditional t(configuration("10", "90", "0"));
    EXPECT_EQ(40.0, t.cycle(90.0));
    EXPECT_EQ(-1.0, t.cycle(95.0));
    EXPECT_EQ(-1.0, t.cycle(90.0));   // on the limit: not re-entered
    EXPECT_EQ(40.0, t.cycle(89.99));
}

TEST(ConditionalLoop, SetpointChangesPassOnlyWhileNotTripped)
{
    CConditional t;
    t.loop->writeSetpoint(45.0);
    EXPECT_EQ(45.0, t.cycle(50.0));
    EXPECT_EQ(-1.0, t.cycle(95.0));
    // The new setpoint is stored during the trip but not put out. 87.0 is below the limit yet not
    // below 85, so the output stays at -1; 80.0 ends the trip, and 55 appears instead of the
    // earlier 45.
    t.loop->writeSetpoint(55.0);
    EXPECT_EQ(-1.0, t.cycle(87.0));
    EXPECT_EQ(55.0, t.cycle(80.0));
}

TEST(ConditionalLoop, TheTrippedStateSurvivesDisablingAndParameterChanges)
{
    CConditional t;
    EXPECT_EQ(-1.0, t.cycle(95.0));
    // Had disabling cleared the trip, 196 would pass as a value inside 10 to 200. It is still
    // held, because returning needs less than 200 - 5 = 195, which 100 fulfils.
    t.loop->setEnabled(false);
    t.loop->setEnabled(true);
    // Works on a copy, so the upper limit is the only value that differs when the set is handed
    // back.
    CConditionalParameters wider = t.loop->parameters();
    wider.setUpperLimit(200.0);
    t.loop->setParameters(wider);
    EXPECT_EQ(-1.0, t.cycle(195.0 + 1.0));   // inside the new limits but not by the threshold
    EXPECT_EQ(40.0, t.cycle(100.0));
}

TEST(ConditionalLoop, ANonFiniteActualValueIsOutOfRangeWhereALimitIsSet)
{
    CLogCapture log("LocalLogger");
    CConditional t;
    EXPECT_EQ(40.0, t.cycle(50.0));
    for (double y : {kNaN, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(-1.0, t.cycle(y));
    // Three bad values in a row are reported once, not once per cycle.
    EXPECT_EQ(1, log.countContaining("is not a finite number"));
    EXPECT_EQ(40.0, t.cycle(50.0));
    // A single limit is enough to make any non-finite value trip: minus infinity is not above 90,
    // and still the loop puts out -1. With no limit at all, NaN passes.
    CConditional onlyUpper(configuration(nullptr, "90", nullptr));
    EXPECT_EQ(-1.0, onlyUpper.cycle(-std::numeric_limits<double>::infinity()));
    CConditional none(configuration(nullptr, nullptr, nullptr));
    EXPECT_EQ(40.0, none.cycle(kNaN));
}

TEST(ConditionalLoop, TheFirstCycleWritesTheFirstValue)
{
    CConditional passing;
    passing.cycle(50.0);
    EXPECT_EQ(std::vector<double>{40.0}, passing.output->writes());
    // 5.0 is below the lower limit of 10, so the loop trips in its very first cycle and the
    // setpoint is never written.
    CConditional tripped;
    tripped.cycle(5.0);
    EXPECT_EQ(std::vector<double>{-1.0}, tripped.output->writes());
}

TEST(ConditionalLoop, DefaultParametersHaveBothLimitsAtZero)
{
    CConditional t;
    // Default parameters carry real limits of 0, not NoLimit, so replacing a configured set with
    // them narrows the range to the single value 0 and 0.5 already trips.
    CConditionalParameters defaults;
    defaults.setDisabledU(-1.0);
    t.loop->setParameters(defaults);
    EXPECT_EQ(40.0, t.cycle(0.0));   // the setpoint stays the loop's; y = 0 is inside [0, 0]
    EXPECT_EQ(-1.0, t.cycle(0.5));
}

TEST(ConditionalLoop, ConfigurationAndParameterSets)
{
    CLogCapture log("ExceptionLogger");
    CConditionalControlLoop loop(configuration());
    EXPECT_FALSE(loop.isEnabled());
    EXPECT_EQ(0.0, loop.readControlValue());
    EXPECT_EQ(40.0, loop.readSetpoint());
    EXPECT_EQ(Orx::IControlLoop::CONTROL_TYPE_CONDITIONAL, loop.controlType());
    EXPECT_EQ("Orx::CConditionalControlLoop", loop.getTypeName());
    EXPECT_EQ(-1.0, loop.controlParameters().getDisabledU());

    boost::property_tree::ptree fractional = configuration();
    fractional.put("Parameters.<xmlattr>.U_Disabled", "2.5");
    EXPECT_THROW(CConditionalControlLoop{fractional}, boost::property_tree::ptree_bad_data);
    boost::property_tree::ptree negative = configuration();
    // "-20" can be read as a number and is refused for its value, hence a CConfigurationException
    // and not ptree_bad_data.
    negative.put("Parameters.<xmlattr>.SampleTime_ms", "-20");
    EXPECT_THROW(CConditionalControlLoop{negative}, Orx::CConfigurationException);

    // Kept for the comparison at the end: each refused set must leave all the loop's parameters as
    // they were.
    const CConditionalParameters before = loop.parameters();
    try {
        loop.setParameters(Orx::CTwoLevelParameters());
        FAIL() << "two-level set accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ("Parameters is not of type Orx::CConditionalParameters", error.what());
    }
    EXPECT_EQ(1, log.count("Exception std::invalid_argument thrown: Parameters is not of type "
                           "Orx::CConditionalParameters"));
    CConditionalParameters shortSet;
    // setData() and the setters take unusable values without complaint; the check happens in
    // setParameters().
    shortSet.setData(std::vector<double>(7, 0.0));
    EXPECT_THROW(loop.setParameters(shortSet), std::invalid_argument);
    CConditionalParameters withNaN = before;
    withNaN.setThreshold(kNaN);
    EXPECT_THROW(loop.setParameters(withNaN), std::invalid_argument);
    EXPECT_EQ(before.data(), loop.parameters().data());
}

TEST(ConditionalLoop, WithoutInputNothingIsWritten)
{
    CConditionalControlLoop loop(configuration());
    auto output = std::make_shared<CRecordingOutput>();
    loop.setOutput(output);
    loop.setEnabled(true);
    loop.process();
    EXPECT_TRUE(output->writes().empty());
    // The missing output does not stop the calculation: 95 is beyond the limit of 90, so the
    // control value becomes -1 with nowhere to send it.
    CConditionalControlLoop noOutput(configuration());
    noOutput.setInput(std::make_shared<CScriptedInput>(95.0));
    noOutput.setEnabled(true);
    noOutput.process();
    EXPECT_EQ(-1.0, noOutput.readControlValue());
}
