// The two-level loop: switching points, hysteresis, writes only on a switch,
// configuration and parameter sets.
#include "orlix/common/PropertyTree.h"
#include "tests/orlix/driver/local/LoopTestDoubles.h"
#include "tests/support/LogCapture.h"

#include "orlix/common/Exceptions.h"
#include "orlix/driver/local/controller/controlloop/PIDParameters.h"
#include "orlix/driver/local/controller/controlloop/TwoLevelControlLoop.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace TwoLevelControlLoopTests {

using namespace OrxTest;
using Orx::CTwoLevelControlLoop;
using Orx::CTwoLevelParameters;

namespace {

// The arguments come as upper offset, then lower offset. The defaults put the switching points at
// 50 + 2 = 52 and 50 - 3 = 47, and a disabled value of 0 makes the loop start at its down level.
boost::property_tree::ptree configuration(double upper = 2.0, double lower = 3.0, double disabledU = 0.0)
{
    boost::property_tree::ptree tree;
    tree.put("Parameters.<xmlattr>.SampleTime_ms", "100");
    tree.put("Parameters.<xmlattr>.Setpoint", "50");
    tree.put("Parameters.<xmlattr>.LowerThreshold", lower);
    tree.put("Parameters.<xmlattr>.UpperThreshold", upper);
    tree.put("Parameters.<xmlattr>.U_Up", "1");
    tree.put("Parameters.<xmlattr>.U_Down", "0");
    tree.put("Parameters.<xmlattr>.U_Disabled", disabledU);
    return tree;
}

struct CTwoLevel : CConfiguredLoop<CTwoLevelControlLoop>
{
    explicit CTwoLevel(const boost::property_tree::ptree& tree = configuration())
        : CConfiguredLoop(tree)
    {
    }
};

} // namespace

TEST(TwoLevelLoop, SwitchesStrictlyBeyondTheBandAndHoldsInside)
{
    // Setpoint 50, upper offset 2, lower offset 3: down above 52, up below 47.
    CTwoLevel t;
    // The points themselves do not switch: 47.0 keeps level 0 and 52.0 keeps level 1, while 46.9
    // and 52.1 switch. The repeated 46.0 finds the loop already up, so nine cycles give three
    // writes.
    const struct
    {
        double y;
        double level;
    } steps[] = {{47.0, 0.0}, {46.9, 1.0}, {50.0, 1.0}, {52.0, 1.0}, {52.1, 0.0},
                 {49.0, 0.0}, {47.0, 0.0}, {46.9, 1.0}, {46.0, 1.0}};
    for (const auto& s : steps)
        EXPECT_EQ(s.level, t.cycle(s.y)) << s.y;
    // Enabling wrote nothing; each switch is written once.
    EXPECT_EQ((std::vector<double>{1.0, 0.0, 1.0}), t.output->writes());
}

TEST(TwoLevelLoop, ADisabledValueThatIsNoLevelNeverSwitches)
{
    // The loop starts at 0.5, which is neither the up level 1 nor the down level 0. It has no
    // level to switch from, so it does not even read the input.
    CTwoLevel t(configuration(2.0, 3.0, 0.5));
    for (double y : {0.0, 100.0, 40.0, 60.0})
        EXPECT_EQ(0.5, t.cycle(y));
    EXPECT_TRUE(t.output->writes().empty());
    EXPECT_EQ(0, t.input->readCount());
}

TEST(TwoLevelLoop, NegativeOffsetsSwitchTwiceInOneCycle)
{
    // Offsets of -1 cross the switching points: down above 49, up below 51. From the up level, 50
    // first switches down and then, in the same cycle, up again, with one read of the input for
    // each check.
    CTwoLevel t(configuration(-1.0, -1.0, 1.0));
    EXPECT_EQ(1.0, t.cycle(50.0));
    EXPECT_EQ((std::vector<double>{0.0, 1.0}), t.output->writes());
    EXPECT_EQ(2, t.input->readCount());
}

TEST(TwoLevelLoop, AChangedLevelLeavesTheLoopAtAValueThatIsNoLevel)
{
    CTwoLevel t;
    EXPECT_EQ(0.0, t.cycle(50.0));
    CTwoLevelParameters changed = t.loop->parameters();
    // The loop still stands at the old down value 0, which now matches neither 0.2 nor 1. So even
    // 10, far below 47, switches nothing.
    changed.setControlValueDown(0.2);
    t.loop->setParameters(changed);
    EXPECT_EQ(0.0, t.cycle(10.0));
    EXPECT_TRUE(t.output->writes().empty());
    // A fixed value equal to a level, back in automatic, makes it switch again.
    t.loop->writeFixedControlValue(1.0);
    t.loop->setManualMode(true);
    t.loop->setManualMode(false);
    // Now at 1, the up level, the loop sees 60 above 52 and switches down to the changed value
    // 0.2.
    EXPECT_EQ(0.2, t.cycle(60.0));
}

TEST(TwoLevelLoop, NonFiniteActualValueKeepsTheLevel)
{
    CLogCapture log("LocalLogger");
    // Starting at the up level makes positive infinity the telling case, since it lies above 52
    // and would otherwise switch down. Negative infinity is tried from the down level for the same
    // reason.
    CTwoLevel t(configuration(2.0, 3.0, 1.0));
    for (double y : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(1.0, t.cycle(y));
    t.loop->writeFixedControlValue(0.0);
    t.loop->setManualMode(true);
    t.loop->setManualMode(false);
    EXPECT_EQ(0.0, t.cycle(-std::numeric_limits<double>::infinity()));
    // Three readings were not finite, but the message comes only once.
    EXPECT_EQ(1, log.countContaining("the two-level loop keeps its level"));
}

TEST(TwoLevelLoop, AFailedSwitchIsTriedAgainNextCycle)
{
    CTwoLevel t;
    t.output->failNextWrites(1);
    t.input->setValue(40.0);
    EXPECT_THROW(t.loop->process(), std::runtime_error);
    // The control value keeps the old level when the write throws, so the next cycle finds the
    // switch still due and tries it again.
    EXPECT_EQ(0.0, t.loop->readControlValue());
    EXPECT_EQ(1.0, t.cycle(40.0));
    EXPECT_EQ(std::vector<double>{1.0}, t.output->writes());
}

TEST(TwoLevelLoop, ConfigurationReadsIntLevelsAndAStartingValue)
{
    CTwoLevelControlLoop loop(configuration(2.0, 3.0, 0.0));
    EXPECT_EQ(0.0, loop.readControlValue());
    EXPECT_EQ(50.0, loop.readSetpoint());
    EXPECT_FALSE(loop.isEnabled());
    EXPECT_EQ(100, loop.sampleTime_ms());
    EXPECT_EQ(Orx::IControlLoop::CONTROL_TYPE_TWO_LEVEL, loop.controlType());
    EXPECT_EQ("Orx::CTwoLevelControlLoop", loop.getTypeName());
    EXPECT_EQ("", loop.controlParameters().name());

    boost::property_tree::ptree fractional = configuration();
    // The configuration takes the levels as integers, so 0.5 is refused here, although a parameter
    // set may carry a fractional level.
    fractional.put("Parameters.<xmlattr>.U_Up", "0.5");
    EXPECT_THROW(CTwoLevelControlLoop{fractional}, boost::property_tree::ptree_bad_data);
    // A loop without a pause between its cycles would take a whole core.
    boost::property_tree::ptree zero = configuration();
    zero.put("Parameters.<xmlattr>.SampleTime_ms", "0");
    try {
        // The braces matter: with parentheses this statement would declare a variable named zero
        // instead of constructing a loop from the tree.
        CTwoLevelControlLoop{zero};
        FAIL() << "zero sample time accepted";
    } catch (const Orx::CConfigurationException& error) {
        EXPECT_STREQ("SampleTime_ms 0 of Orx::CTwoLevelControlLoop is zero", error.what());
    }
    boost::property_tree::ptree negative = configuration();
    negative.put("Parameters.<xmlattr>.SampleTime_ms", "-5");
    try {
        CTwoLevelControlLoop{negative};
        FAIL() << "negative sample time accepted";
    } catch (const Orx::CConfigurationException& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("SampleTime_ms -5"));
    }
}

TEST(TwoLevelLoop, ParameterSetsAreCheckedByClassSizeAndValue)
{
    CLogCapture log("ExceptionLogger");
    CTwoLevel t;
    // Kept to show further down that none of the refused sets changed anything.
    const CTwoLevelParameters before = t.loop->parameters();
    try {
        t.loop->setParameters(Orx::CPIDParameters());
        FAIL() << "PID set accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ("Parameters is not of type Orx::CTwoLevelParameters", error.what());
    }
    EXPECT_EQ(1, log.count("Exception std::invalid_argument thrown: Parameters is not of type Orx::CTwoLevelParameters"));

    CTwoLevelParameters shortSet;
    // The values are all finite and positive, so only their number, six, can be the reason for the
    // refusal.
    shortSet.setData(std::vector<double>(6, 1.0));
    EXPECT_THROW(t.loop->setParameters(shortSet), std::invalid_argument);
    CTwoLevelParameters infinite = before;
    infinite.setUpperThresholdOffset(std::numeric_limits<double>::infinity());
    EXPECT_THROW(t.loop->setParameters(infinite), std::invalid_argument);
    CTwoLevelParameters negative = before;
    negative.setSampleTime(-1);
    // Passed as its base class, the way a caller that knows only the general type would do it; the
    // negative sample time must still be refused.
    EXPECT_THROW(t.loop->setParameters(static_cast<const Orx::CControlParameters&>(negative)),
                 std::invalid_argument);
    EXPECT_EQ(before.data(), t.loop->parameters().data());

    CTwoLevelParameters longer = before;
    std::vector<double> values = before.data();
    // One value more than needed is accepted, unlike one too few.
    values.push_back(9.0);
    longer.setData(values);
    longer.setName("longer");
    t.loop->setParameters(longer);
    EXPECT_EQ("longer", t.loop->controlParameters().name());
    EXPECT_EQ(50.0, t.loop->readSetpoint());   // the setpoint is not taken from a new set
}

TEST(TwoLevelLoop, WithoutInputNothingIsReadOrWritten)
{
    // The disabled value 1 is the up level, so the loop does have a level to switch from and only
    // the missing input keeps it from acting.
    CTwoLevelControlLoop loop(configuration(2.0, 3.0, 1.0));
    auto output = std::make_shared<CRecordingOutput>();
    loop.setOutput(output);
    loop.setEnabled(true);
    loop.process();
    EXPECT_TRUE(output->writes().empty());
    CTwoLevelControlLoop unwired(configuration(2.0, 3.0, 1.0));
    // From the up level, 60 lies above 52, so the down level 0 is expected as control value
    // although no output is set.
    unwired.setInput(std::make_shared<CScriptedInput>(60.0));
    unwired.setEnabled(true);
    unwired.process();
    EXPECT_EQ(0.0, unwired.readControlValue());
}

} // namespace TwoLevelControlLoopTests
