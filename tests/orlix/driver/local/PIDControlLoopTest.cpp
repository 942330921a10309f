// The PID loop: coefficients, the cycle's order (limit, then integral from the
// previous I with back-calculation), clearing of the terms, bumpless gain
// changes, parameter sets and configuration, and two worked step responses.
#include "orlix/common/PropertyTree.h"
#include "tests/orlix/driver/local/LoopTestDoubles.h"
#include "tests/support/LogCapture.h"

#include "orlix/driver/local/controller/controlloop/PIDControlLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace PIDControlLoopTests {

using namespace OrxTest;
using Orx::CPIDControlLoop;
using Orx::CPIDParameters;

namespace {

// Builds a set in the positional order of CPIDParameters, with MaxU before MinU. Tests pass tt = 0
// to get the default tracking time.
CPIDParameters pidSet(double k, double ti, double td, double limit, double tt, double maxU, double minU,
                      double sampleTime = 100.0, double disabledU = 0.0)
{
    return CPIDParameters({k, ti, td, limit, tt, maxU, minU, disabledU, 0.0, sampleTime}, "pid");
}

class PIDLoop : public ::testing::Test
{
protected:
    void wire(const CPIDParameters& parameters, double setpoint)
    {
        loop->setInput(input);
        loop->setOutput(output);
        loop->setParameters(parameters);
        loop->writeSetpoint(setpoint);
        loop->setEnabled(true);
    }

    std::shared_ptr<CScriptedInput> input = std::make_shared<CScriptedInput>(0.0);
    std::shared_ptr<CRecordingOutput> output = std::make_shared<CRecordingOutput>();
    std::shared_ptr<CPIDControlLoop> loop = std::make_shared<CPIDControlLoop>();
};

// A complete, valid element that the configuration tests alter one key at a time. Tt and
// "Protected" are left out on purpose of the defaults: the tests below expect Tt = 8 from Ti = 10.
boost::property_tree::ptree configuration()
{
    boost::property_tree::ptree tree;
    tree.put("Enabled", "true");
    tree.put("PIDParam.<xmlattr>.Name", "Oven");
    tree.put("PIDParam.<xmlattr>.K", "2");
    tree.put("PIDParam.<xmlattr>.Ti", "10");
    tree.put("PIDParam.<xmlattr>.Td", "0");
    tree.put("PIDParam.<xmlattr>.DerivativeGainLimit", "5");
    tree.put("PIDParam.<xmlattr>.MinU", "0");
    tree.put("PIDParam.<xmlattr>.MaxU", "100");
    tree.put("PIDParam.<xmlattr>.DisabledU", "-1");
    tree.put("PIDParam.<xmlattr>.SampleTime_ms", "100");
    tree.put("PIDParam.<xmlattr>.Setpoint", "37");
    return tree;
}

} // namespace

TEST_F(PIDLoop, CoefficientsAreTracedWithTheDefaultTrackingTime)
{
    CLogCapture log("LocalLogger");
    loop->setParameters(pidSet(1.0, 10.0, 0.0, 0.0, 0.0, 100.0, 0.0));
    // With Tt given as 0 and Td = 0, the tracking time becomes 0.8 x Ti = 8 s. At 100 ms this
    // makes m_a0 = 0.1 / 8 = 0.0125 and m_bIntegral = K x 0.1 / 10 = 0.01.
    EXPECT_EQ(1, log.count("m_a0 = [0.0125] m_bIntegral = [0.01]"));
    EXPECT_EQ(8.0, loop->parameters().getTt());
    log.clear();
    loop->setParameters(pidSet(1.0, 0.0, 0.0, 0.0, 0.0, 100.0, 0.0));   // no integral action: no line
    EXPECT_TRUE(log.messages().empty());
}

TEST(PIDParameters, SampleTimeIsTruncatedWithAFloorOfTwenty)
{
    const struct
    {
        double stored;
        int period;
    } cases[] = {{0, 20}, {5, 20}, {20, 20}, {12.9, 20}, {20.5, 20}, {21, 21}, {-7, 20}, {250, 250}};
    for (const auto& c : cases) {
        CPIDParameters set = pidSet(1, 0, 0, 0, 0, 1, 0, c.stored);
        EXPECT_EQ(c.period, set.sampleTime_ms()) << c.stored;
        // The floor applies only when the period is read; the set keeps the number it was given,
        // such as 12.9 or -7.
        EXPECT_EQ(c.stored, set.data()[CPIDParameters::SampleTime_ms]);
        CPIDControlLoop loop;
        loop.setParameters(set);
        EXPECT_EQ(c.period, loop.sampleTime_ms()) << c.stored;
    }
    EXPECT_EQ(20, CPIDParameters().sampleTime_ms());
    EXPECT_EQ(20.0, CPIDParameters("named").data()[CPIDParameters::SampleTime_ms]);
    CPIDParameters seconds;
    // Here the truncation happens on storing: 0.0219 s is 21.9 ms and is kept as 21.
    seconds.setSampleTimeInSeconds(0.0219);
    EXPECT_EQ(21.0, seconds.data()[CPIDParameters::SampleTime_ms]);
}

TEST_F(PIDLoop, OutputLimitsCompareTheUnlimitedValueAndMaxUWins)
{
    // MinU above MaxU: both tests can hold, the second one wins.
    wire(pidSet(1.0, 0.0, 0.0, 0.0, 0.0, 5.0, 10.0), 0.0);
    // With MaxU 5 and MinU 10, v = 3 is raised to 10 and stays there, because the MaxU test looks
    // at v and not at the raised value; otherwise the result would be 5. For v = 7 both tests hold
    // and MaxU gives 5.
    const struct
    {
        double v;
        double u;
    } cases[] = {{3.0, 10.0}, {7.0, 5.0}, {12.0, 5.0}};
    for (const auto& c : cases) {
        loop->writeSetpoint(c.v);   // y = 0, so v = K x e = setpoint
        loop->process();
        EXPECT_EQ(c.u, loop->readControlValue()) << c.v;
    }
}

TEST_F(PIDLoop, LimitedOutputPullsTheIntegralBack)
{
    wire(pidSet(1.0, 10.0, 0.0, 0.0, 0.0, 100.0, 0.0), 150.0);
    loop->process();
    EXPECT_EQ(100.0, loop->readControlValue());
    EXPECT_DOUBLE_EQ(-50.0 * 0.0125 + 0.01 * 150.0, loop->integralControlValue());
}

TEST_F(PIDLoop, BumplessGainChangeKeepsPPlusI)
{
    wire(pidSet(4.0, 0.0, 0.0, 0.0, 0.0, 100.0, 0.0), 5.0);
    loop->process();                                               // e = 5
    loop->setParameters(pidSet(2.0, 0.0, 0.0, 0.0, 0.0, 100.0, 0.0));   // I = (4 - 2) x 5
    ASSERT_EQ(10.0, loop->integralControlValue());
    input->setValue(3.5);
    loop->process();                                               // e = 1.5; I stays without Ti
    EXPECT_EQ(13.0, loop->readControlValue());
    EXPECT_EQ(10.0, loop->integralControlValue());

    loop->setParameters(pidSet(4.0, 0.0, 0.0, 0.0, 0.0, 100.0, 0.0));
    EXPECT_EQ(7.0, loop->integralControlValue());
    loop->process();
    EXPECT_EQ(13.0, loop->readControlValue());
    EXPECT_EQ(6.0, loop->proportionalControlValue());
}

TEST_F(PIDLoop, DerivativeActsOnTheActualValueAndIsLimited)
{
    // K 1, Td 0.1 s, 100 ms: coefficient -1. The first cycle differentiates
    // against 0.0.
    const struct
    {
        double td;
        double limit;
        double d;
    } cases[] = {{0.1, 10.0, -3.0}, {0.1, 2.0, -2.0}, {0.1, 0.0, 0.0}, {0.0, 10.0, 0.0}, {0.0, 0.0, 0.0}};
    // Each case needs a new loop, since a used one would differentiate against the actual value of
    // the case before. A limit of 0 switches the derivative off even with Td set.
    for (const auto& c : cases) {
        auto fresh = std::make_shared<CPIDControlLoop>();
        fresh->setInput(std::make_shared<CScriptedInput>(3.0));
        fresh->setParameters(pidSet(1.0, 0.0, c.td, c.limit, 0.0, 100.0, -100.0));
        fresh->setEnabled(true);
        fresh->process();
        EXPECT_EQ(c.d, fresh->derivativeControlValue()) << c.td << " " << c.limit;
    }
    // A setpoint step alone gives no derivative term.
    wire(pidSet(1.0, 0.0, 0.1, 10.0, 0.0, 100.0, -100.0), 0.0);
    loop->process();
    loop->writeSetpoint(50.0);
    loop->process();
    EXPECT_EQ(0.0, loop->derivativeControlValue());
}

// Each action runs on its own loop whose three terms are first shown to be non-zero; without that,
// zeros afterwards would prove nothing.
TEST_F(PIDLoop, TermsAreClearedByDisablingEnablingManualModeAndFixedValues)
{
    const std::function<void(CPIDControlLoop&)> clearing[] = {
        [](CPIDControlLoop& l) { l.setEnabled(false); },
        [](CPIDControlLoop& l) {
            // Disabling already clears the terms, so the gain change from 2 to 3 is used to put a
            // new value into I. Only then does the last call show that enabling clears by itself.
            l.setEnabled(false);
            l.setParameters(pidSet(3.0, 0.0, 0.1, 100.0, 0.0, 100.0, -100.0));   // bumpless: I != 0
            ASSERT_NE(0.0, l.integralControlValue());
            l.setEnabled(true);
        },
        [](CPIDControlLoop& l) { l.setManualMode(false); },
        [](CPIDControlLoop& l) { l.writeFixedControlValue(1.0); },
    };
    for (const auto& clear : clearing) {
        auto pid = std::make_shared<CPIDControlLoop>();
        auto in = std::make_shared<CScriptedInput>(1.0);
        pid->setInput(in);
        pid->setParameters(pidSet(2.0, 1.0, 0.1, 100.0, 0.0, 100.0, -100.0));
        pid->writeSetpoint(4.0);
        pid->setEnabled(true);
        pid->process();
        // The actual value has to move between the cycles, or the derivative of the second one
        // would be 0 and the assertion below would fail.
        in->setValue(2.0);
        pid->process();
        ASSERT_NE(0.0, pid->proportionalControlValue());
        ASSERT_NE(0.0, pid->integralControlValue());
        ASSERT_NE(0.0, pid->derivativeControlValue());
        clear(*pid);
        EXPECT_EQ(0.0, pid->proportionalControlValue());
        EXPECT_EQ(0.0, pid->integralControlValue());
        EXPECT_EQ(0.0, pid->derivativeControlValue());
    }
}

TEST_F(PIDLoop, SaturatedStepWindsTheIntegralOnlyUpToItsBound)
{
    // K 2, Ti 1 s (Tt 0.8 s), 100 ms: I(n) = 8 x (1 - 0.875^n) while u is held at 10.
    wire(pidSet(2.0, 1.0, 0.0, 0.0, 0.0, 10.0, 0.0), 5.0);
    for (int n = 1; n <= 40; ++n) {
        loop->process();
        ASSERT_EQ(10.0, loop->readControlValue()) << n;
        ASSERT_NEAR(8.0 * (1.0 - std::pow(0.875, n)), loop->integralControlValue(), 1e-9) << n;
        ASSERT_LE(loop->integralControlValue(), 8.0);
    }
    const double integral = loop->integralControlValue();
    input->setValue(5.0);
    loop->process();
    EXPECT_DOUBLE_EQ(integral, loop->readControlValue());
    // Forty cycles at 10 produce a single write: an unchanged control value is not sent to the
    // output again.
    EXPECT_EQ(std::vector<double>({10.0, integral}), output->writes());
}

TEST(PIDClosedLoop, StepOnTheTestPlantFollowsTheWorkedSequence)
{
    // K 0.5, Ti 0.5 s, 100 ms, plant y += 0.2 (u - y): u(n) = 10 - 5 x 0.9^(n-1).
    auto plant = std::make_shared<CPlant>(0.0);
    CPIDControlLoop loop;
    // The plant is both input and output, so each cycle reads y, calculates u and moves y with it.
    // First cycle: e = 10, u = 5, I = 1, y = 1. Second: e = 9, u = 4.5 + 1 = 5.5, y = 1.9. Since u
    // rises in each cycle, no write is dropped as unchanged and the plant moves every time.
    loop.setInput(plant);
    loop.setOutput(plant);
    loop.setParameters(pidSet(0.5, 0.5, 0.0, 0.0, 0.0, 100.0, 0.0));
    loop.writeSetpoint(10.0);
    loop.setEnabled(true);
    for (int n = 1; n <= 30; ++n) {
        loop.process();
        ASSERT_NEAR(10.0 - 5.0 * std::pow(0.9, n - 1), loop.readControlValue(), 1e-9) << n;
    }
}

TEST_F(PIDLoop, SetsOfAnotherSizeAreRefusedWithTheirText)
{
    CLogCapture log("ExceptionLogger");
    loop->setParameters(pidSet(2.0, 1.0, 0.0, 0.0, 0.0, 10.0, 0.0));
    // One value too few, one too many and none at all: each must throw, be logged once and leave K
    // at 2.
    for (std::size_t size : {9u, 11u, 0u}) {
        try {
            loop->setParameters(Orx::CControlParameters("short", std::vector<double>(size, 1.0)));
            FAIL() << size;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ("Parameters is not of type Orx::CPIDParameters", error.what());
        }
    }
    EXPECT_EQ(3, log.count("Exception std::invalid_argument thrown: Parameters is not of type Orx::CPIDParameters"));
    EXPECT_EQ(2.0, loop->parameters().getK());

    // The size decides, not the type: a plain set with ten values is accepted. Its name is taken
    // over, but its immutable flag is not, so the loop's own copy can still be changed.
    Orx::CControlParameters plain("plain", {3, 0, 0, 0, 0, 10, 0, 0, 0, 50});
    plain.setImmutable(true);
    loop->setParameters(plain);
    EXPECT_EQ(3.0, loop->parameters().getK());
    EXPECT_EQ("plain", loop->controlParameters().name());
    EXPECT_FALSE(loop->controlParameters().isImmutable());
    EXPECT_EQ(50, loop->sampleTime_ms());
}

TEST_F(PIDLoop, NonFiniteValuesAndSampleTimesOutsideIntAreRefused)
{
    CLogCapture log("ExceptionLogger");
    loop->setParameters(pidSet(2.0, 1.0, 0.0, 0.0, 0.0, 10.0, 0.0));
    CPIDParameters withNaN = pidSet(2.0, 1.0, 0.0, 0.0, 0.0, 10.0, 0.0);
    // The set itself accepts the NaN; it is the loop that refuses it in setParameters.
    withNaN.setTd(kNaN);
    EXPECT_THROW(loop->setParameters(withNaN), std::invalid_argument);
    CPIDParameters infinite = pidSet(2.0, 1.0, 0.0, 0.0, 0.0, 10.0, 0.0);
    infinite.setMaxU(std::numeric_limits<double>::infinity());
    EXPECT_THROW(loop->setParameters(infinite), std::invalid_argument);
    EXPECT_THROW(loop->setParameters(pidSet(2.0, 1.0, 0.0, 0.0, 0.0, 10.0, 0.0, 3e9)), std::invalid_argument);
    EXPECT_EQ(3, log.countContaining("Exception std::invalid_argument thrown: "));
    EXPECT_EQ(1, log.countContaining("SampleTime_ms 3e+09 is outside the range of int"));
    // All three refusals leave the first set fully in force, including its limits and sample time.
    EXPECT_EQ(10.0, loop->parameters().getMaxU());
    EXPECT_EQ(100, loop->sampleTime_ms());
}

TEST_F(PIDLoop, NonFiniteActualValueHoldsEverythingWithOneWarningPerRun)
{
    CLogCapture log("LocalLogger");
    wire(pidSet(1.0, 1.0, 0.1, 100.0, 0.0, 100.0, -100.0), 10.0);
    input->setValue(2.0);
    loop->process();
    // One finite cycle gives the loop non-trivial values to hold; the log is then cleared so that
    // only the warnings of the bad cycles are counted.
    const double u = loop->readControlValue();
    const double p = loop->proportionalControlValue();
    const double i = loop->integralControlValue();
    const double d = loop->derivativeControlValue();
    log.clear();

    // NaN and infinity in a row count as one run, so three cycles log one warning. None of them
    // writes to the output, which keeps its single entry from the finite cycle.
    input->script({kNaN, std::numeric_limits<double>::infinity(), kNaN});
    loop->process();
    loop->process();
    loop->process();
    EXPECT_EQ(u, loop->readControlValue());
    EXPECT_EQ(p, loop->proportionalControlValue());
    EXPECT_EQ(i, loop->integralControlValue());
    EXPECT_EQ(d, loop->derivativeControlValue());
    EXPECT_EQ(1u, output->writes().size());
    EXPECT_EQ(1, log.countContaining("is not a finite number: the PID loop holds its control value"));

    // The same value as before the run: D is 0 only if 2.0 was kept as the last actual value. This
    // finite cycle also ends the run, so the next NaN is warned about again.
    input->setValue(2.0);
    loop->process();   // differentiates against the last finite value
    EXPECT_EQ(0.0, loop->derivativeControlValue());
    EXPECT_TRUE(std::isfinite(loop->readControlValue()));
    input->setValue(kNaN);
    loop->process();
    EXPECT_EQ(2, log.countContaining("is not a finite number"));
}

TEST(PIDLoopWiring, WithoutInputNothingIsCalculatedWithoutOutputNothingWritten)
{
    CPIDControlLoop noInput;
    auto output = std::make_shared<CRecordingOutput>();
    noInput.setOutput(output);
    noInput.setParameters(pidSet(1.0, 1.0, 0.0, 0.0, 0.0, 100.0, -100.0));
    noInput.writeSetpoint(5.0);
    noInput.setEnabled(true);
    // If a missing input were taken as y = 0, the setpoint 5 would give u = 5. The cycle leaves
    // the control value at 0 instead, and the actual value reads as NaN.
    noInput.process();
    EXPECT_EQ(0.0, noInput.readControlValue());
    EXPECT_TRUE(output->writes().empty());
    EXPECT_TRUE(std::isnan(noInput.actualValue()));

    CPIDControlLoop noOutput;
    noOutput.setInput(std::make_shared<CScriptedInput>(1.0));
    noOutput.setParameters(pidSet(1.0, 1.0, 0.0, 0.0, 0.0, 100.0, -100.0));
    noOutput.writeSetpoint(5.0);
    noOutput.setEnabled(true);
    noOutput.process();
    EXPECT_EQ(4.0, noOutput.readControlValue());
    // Disabling also has to work with no output attached.
    noOutput.setEnabled(false);
}

TEST(PIDLoopConfiguration, ReadsTheControlLoopElement)
{
    // Has to exist before the loop, because the constructor already applies the parameters and
    // traces the coefficients.
    CLogCapture trace("LocalLogger");
    auto output = std::make_shared<CRecordingOutput>();
    boost::property_tree::ptree tree = configuration();
    CPIDControlLoop loop(tree);
    loop.setOutput(output);
    EXPECT_TRUE(loop.isEnabled());
    // The loop was enabled by its configuration before the output was attached; attaching it
    // neither passes on the enable call nor writes a value.
    EXPECT_TRUE(output->enableCalls().empty());
    EXPECT_TRUE(output->writes().empty());
    EXPECT_EQ(37.0, loop.readSetpoint());
    EXPECT_EQ(Orx::IControlLoop::CONTROL_TYPE_PID, loop.controlType());
    EXPECT_EQ("Orx::CPIDControlLoop", loop.getTypeName());
    EXPECT_EQ("Oven", loop.controlParameters().name());
    EXPECT_FALSE(loop.controlParameters().isImmutable());   // "Protected" absent, yet the loop's copy is mutable
    EXPECT_EQ(-1.0, loop.controlParameters().getDisabledU());
    EXPECT_EQ(8.0, loop.parameters().getTt());
    // K = 2 doubles the integral coefficient: 2 x 0.1 / 10 = 0.02. The tracking coefficient is
    // independent of K and stays 0.0125.
    EXPECT_EQ(1, trace.count("m_a0 = [0.0125] m_bIntegral = [0.02]"));
}

TEST(PIDLoopConfiguration, BumplessChangeCanBeSwitchedOff)
{
    boost::property_tree::ptree tree = configuration();
    // Without Ti the error adds nothing to I, so a bumpless change would be the only source of a
    // value there.
    tree.put("PIDParam.<xmlattr>.Ti", "0");
    tree.put("BumplessParameterChange", "false");
    CPIDControlLoop loop(tree);
    loop.setInput(std::make_shared<CScriptedInput>(30.0));
    loop.process();   // e = 7
    loop.setParameters(pidSet(5.0, 0.0, 0.0, 0.0, 0.0, 100.0, 0.0));
    EXPECT_EQ(0.0, loop.integralControlValue());
}

TEST(PIDLoopConfiguration, MissingOrUnreadableKeysFail)
{
    boost::property_tree::ptree missing = configuration();
    // Removes all attributes of PIDParam at once, so the required ones cannot be found.
    missing.get_child("PIDParam").erase("<xmlattr>");
    EXPECT_THROW(CPIDControlLoop{missing}, boost::property_tree::ptree_bad_path);
    boost::property_tree::ptree unreadable = configuration();
    unreadable.put("Enabled", "maybe");
    EXPECT_THROW(CPIDControlLoop{unreadable}, boost::property_tree::ptree_bad_data);
    boost::property_tree::ptree truncated = configuration();
    truncated.put("PIDParam.<xmlattr>.SampleTime_ms", "12.9");
    truncated.put("PIDParam.<xmlattr>.Tt", "oops");   // optional: unreadable counts as absent
    CPIDControlLoop loop(truncated);
    // Read from configuration, the sample time is cut to a whole number before it is stored,
    // unlike in a set built from values, which keeps 12.9. The floor of 20 again applies only to
    // the period.
    EXPECT_EQ(12.0, loop.parameters().data()[CPIDParameters::SampleTime_ms]);
    EXPECT_EQ(20, loop.sampleTime_ms());
    EXPECT_EQ(8.0, loop.parameters().getTt());
}

} // namespace PIDControlLoopTests
