// The loop cycle and the common behaviour of every loop: write rules, the
// enable/manual state table, listeners, bad input, missing wiring, cascades.
#include "tests/orlix/driver/local/LoopTestDoubles.h"

#include "orlix/common/Exceptions.h"
#include "orlix/driver/local/controller/common/IControlLoopValueListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace OrxTest;

namespace {

// Tests what the common loop base does for every loop, using a minimal loop whose result is its
// setpoint plus its input. process() tells the listeners the actual value in each mode, but
// reaches calculateOutput() only when the loop is enabled and automatic. Mode changes act on the
// output at once: enabling in manual mode writes the fixed value, and disabling writes the value
// that CDisabledAt supplies. CWiredLoop joins the loop to a scripted input and a recording output,
// which drops repeated values, so the expected lists hold changes and not one entry per cycle. A
// loop can also serve as the output of another loop.
class CDisabledAt : public Orx::CControlParameters
{
public:
    explicit CDisabledAt(double value)
        : m_value(value)
    {
    }
    double getDisabledU() const override { return m_value; }

private:
    double m_value;
};

// u = setpoint + input, every automatic cycle.
class CEchoLoop : public Orx::IControlLoop
{
public:
    // The default of -1.0 is the value the tests expect on the output after disabling.
    explicit CEchoLoop(double disabledU = -1.0)
        : m_parameters(disabledU)
    {
    }
    int sampleTime_ms() const override { return 10; }
    std::string getTypeName() const override { return "CEchoLoop"; }
    // A new set is ignored: the disabled value stays as given to the constructor.
    void setParameters(const Orx::CControlParameters&) override {}
    Orx::CControlParameters& controlParameters() override { return m_parameters; }
    double actualValue() const override { return readActualFromInput(); }
    // Lets a test tell an automatic cycle from one that was skipped, even where no write results.
    int calculations = 0;

protected:
    void calculateOutput() override
    {
        // Counted before the input is checked, so a cycle without input still counts although it
        // leaves the control value alone.
        ++calculations;
        if (!loopInput())
            return;
        const double u = currentSetpoint() + loopInput()->readInputValue();
        // Storing and sending are separate steps. The stored value is what readControlValue()
        // reports, also for a loop with no output.
        setControlValue(u);
        writeToOutput(u);
    }

private:
    CDisabledAt m_parameters;
};

class CRecordingListener : public Orx::IControlLoopValueListener
{
public:
    void actualValueUpdated(double value) override
    {
        // The value is recorded before onCall runs, so a listener that removes itself during the
        // call has still noted it.
        values.push_back(value);
        // Calling an empty std::function would throw, and most listeners here set no callback.
        if (onCall)
            onCall();
    }
    std::vector<double> values;
    std::function<void()> onCall;
};

struct CWiredLoop
{
    // The member initialisers below run before this body, so all three objects exist when they are
    // joined.
    CWiredLoop()
    {
        loop->setInput(input);
        loop->setOutput(output);
    }
    std::shared_ptr<CScriptedInput> input = std::make_shared<CScriptedInput>(1.0);
    std::shared_ptr<CRecordingOutput> output = std::make_shared<CRecordingOutput>();
    std::shared_ptr<CEchoLoop> loop = std::make_shared<CEchoLoop>();
};

} // namespace

TEST(LoopOutputWrite, PassesChangesNaNAndTheFirstValueOnly)
{
    CRecordingOutput output;
    output.write(0.0);   // the first write passes, 0.0 included
    output.write(0.0);
    output.write(2.5);
    output.write(2.5);
    // NaN never compares equal, not even to itself, so both NaN writes count as changes. Of the
    // seven writes, five arrive: 0, 2.5, NaN, NaN and 2.5.
    output.write(kNaN);
    output.write(kNaN);
    output.write(2.5);
    const std::vector<double> writes = output.writes();
    ASSERT_EQ(5u, writes.size());
    EXPECT_EQ(0.0, writes[0]);
    EXPECT_EQ(2.5, writes[1]);
    // Each NaN has to be checked on its own, because comparing the whole vector would fail for the
    // same reason.
    EXPECT_TRUE(std::isnan(writes[2]));
    EXPECT_TRUE(std::isnan(writes[3]));
    EXPECT_EQ(2.5, writes[4]);
}

TEST(LoopOutputWrite, AValueThatFailedToArriveIsWrittenAgain)
{
    CRecordingOutput output;
    // The failed 4.0 must not be remembered as written, or the retry would be dropped as a repeat.
    // The third write is the repeat, which leaves one entry.
    output.failNextWrites(1);
    EXPECT_THROW(output.write(4.0), std::runtime_error);
    output.write(4.0);
    output.write(4.0);
    EXPECT_EQ(std::vector<double>{4.0}, output.writes());
}

struct CStateCase
{
    const char* name;
    // Brings a new, still disabled loop into the starting state. What it sends to the output is
    // not part of the expectation.
    std::function<void(CEchoLoop&)> setUp;
    std::function<void(CEchoLoop&)> event;
    // The enable calls and writes that the event alone must cause, before any further cycle runs.
    std::vector<bool> enableCalls;
    std::vector<double> writes;
    // Whether a process() call after the event reaches calculateOutput(), which holds only for an
    // enabled loop in automatic mode.
    bool nextCycleCalculates;
};

// GoogleTest finds this function by argument type, so it must stay in the namespace of CStateCase.
// Without it a failure would print the raw bytes of the case.
void PrintTo(const CStateCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoopStateTable : public ::testing::TestWithParam<CStateCase>
{
};

TEST_P(LoopStateTable, WritesWhatTheTableSays)
{
    const CStateCase& c = GetParam();
    CWiredLoop wired;
    CEchoLoop& loop = *wired.loop;
    // With the input at 1.0, an automatic cycle would give 11, a value in none of the tables; the
    // expected writes therefore come from the event and not from a calculation.
    loop.writeSetpoint(10.0);
    c.setUp(loop);
    // Drops what the setup sent, such as the 7.0 written when enabledManual enables the loop.
    wired.output->clear();
    c.event(loop);
    EXPECT_EQ(c.enableCalls, wired.output->enableCalls());
    EXPECT_EQ(c.writes, wired.output->writes());
    // With no expected write there is nothing to compare the control value with, and back() on an
    // empty vector would be undefined.
    if (!c.writes.empty()) {
        EXPECT_EQ(c.writes.back(), loop.readControlValue());
    }
    const int before = loop.calculations;
    loop.process();
    EXPECT_EQ(c.nextCycleCalculates, loop.calculations > before);
}

const auto enabledAuto = [](CEchoLoop& loop) { loop.setEnabled(true); };
// The fixed value and the mode are set while the loop is disabled, so the 7.0 goes out only with
// setEnabled(true).
const auto enabledManual = [](CEchoLoop& loop) {
    loop.writeFixedControlValue(7.0);
    loop.setManualMode(true);
    loop.setEnabled(true);
};
// A new loop starts disabled, so there is nothing to do.
const auto disabled = [](CEchoLoop&) {};

// Enabling in automatic mode writes nothing by itself, and the first value waits for the next
// cycle. Leaving manual mode is just as quiet. A fixed value is written at once in enabled manual
// mode and otherwise only stored. Repeating the present enable state sends neither an enable call
// nor a value. The name generator at the end uses the case names as test names, so they must be
// unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Loop, LoopStateTable,
    ::testing::Values(
        CStateCase{"EnableInAutomatic", disabled, [](CEchoLoop& l) { l.setEnabled(true); }, {true}, {}, true},
        CStateCase{"EnableInManual",
                   [](CEchoLoop& l) {
                       l.writeFixedControlValue(7.0);
                       l.setManualMode(true);
                   },
                   [](CEchoLoop& l) { l.setEnabled(true); }, {true}, {7.0}, false},
        CStateCase{"DisableFromAutomatic", enabledAuto, [](CEchoLoop& l) { l.setEnabled(false); }, {false},
                   {-1.0}, false},
        CStateCase{"DisableFromManual", enabledManual, [](CEchoLoop& l) { l.setEnabled(false); }, {false},
                   {-1.0}, false},
        CStateCase{"ManualOn",
                   [](CEchoLoop& l) {
                       l.writeFixedControlValue(7.0);
                       l.setEnabled(true);
                   },
                   [](CEchoLoop& l) { l.setManualMode(true); }, {}, {7.0}, false},
        CStateCase{"ManualOff", enabledManual, [](CEchoLoop& l) { l.setManualMode(false); }, {}, {}, true},
        CStateCase{"FixedValueInManual", enabledManual, [](CEchoLoop& l) { l.writeFixedControlValue(9.0); },
                   {}, {9.0}, false},
        CStateCase{"FixedValueInAutomatic", enabledAuto, [](CEchoLoop& l) { l.writeFixedControlValue(9.0); },
                   {}, {}, true},
        CStateCase{"ManualAndFixedWhileDisabled", disabled,
                   [](CEchoLoop& l) {
                       // Both calls are only remembered: a disabled loop leaves its output alone,
                       // and the following cycle does not calculate either.
                       l.setManualMode(true);
                       l.writeFixedControlValue(9.0);
                   },
                   {}, {}, false},
        CStateCase{"EnableWhenEnabled", enabledAuto, [](CEchoLoop& l) { l.setEnabled(true); }, {}, {}, true},
        CStateCase{"DisableWhenDisabled", disabled, [](CEchoLoop& l) { l.setEnabled(false); }, {}, {}, false}),
    [](const ::testing::TestParamInfo<CStateCase>& info) { return std::string(info.param.name); });

TEST(ControlLoop, ManualModeSetWhileDisabledWritesTheFixedValueOnEnabling)
{
    CWiredLoop wired;
    // Manual mode comes before the fixed value here, the reverse of the table's EnableInManual
    // case; enabling must write the fixed value in either order.
    wired.loop->setManualMode(true);
    wired.loop->writeFixedControlValue(3.0);
    EXPECT_TRUE(wired.output->writes().empty());
    wired.loop->setEnabled(true);
    EXPECT_EQ(std::vector<double>{3.0}, wired.output->writes());
}

TEST(ControlLoop, DisablingAtTheDisabledValueAlreadyWrittenWritesNothingMore)
{
    CWiredLoop wired;
    wired.input->setValue(-1.0);   // setpoint 0 + input -1 = the disabled value
    wired.loop->setEnabled(true);
    wired.loop->process();
    // Disabling sends -1 again, and the output drops it as equal to the value from the cycle
    // before.
    wired.loop->setEnabled(false);
    EXPECT_EQ(std::vector<double>{-1.0}, wired.output->writes());
    EXPECT_EQ(-1.0, wired.loop->readControlValue());
}

TEST(ControlLoop, ListenersAreToldOncePerCycleInEveryMode)
{
    CWiredLoop wired;
    CRecordingListener listener;
    wired.loop->addActualValueListener(&listener);
    // Adding the same listener twice must not make it hear each cycle twice.
    wired.loop->addActualValueListener(&listener);
    wired.input->setValue(4.0);

    wired.loop->process();   // disabled
    wired.loop->setEnabled(true);
    wired.loop->process();   // automatic
    wired.loop->setManualMode(true);
    wired.loop->process();   // manual
    EXPECT_EQ((std::vector<double>{4.0, 4.0, 4.0}), listener.values);
    // Three cycles ran, but the disabled and the manual one only reported the input.
    EXPECT_EQ(1, wired.loop->calculations);

    // Removing a listener that was never added has no effect on the one that was.
    CRecordingListener absent;
    wired.loop->removeActualValueListener(&absent);
    wired.loop->removeActualValueListener(&listener);
    wired.loop->process();
    EXPECT_EQ(3u, listener.values.size());
}

TEST(ControlLoop, AListenerMayRemoveItselfAndAnotherDuringItsCall)
{
    CWiredLoop wired;
    CRecordingListener first, second;
    // The test expects listeners to be told in order of address, not of registration, so it first
    // works out which of the two comes first.
    CRecordingListener* later = &first < &second ? &second : &first;
    CRecordingListener* earlier = later == &first ? &second : &first;
    // The callback changes the listener set while the loop is going through it. The later listener
    // must not be called even in the same cycle, and the second process() reaches neither, so the
    // counts are one and zero.
    earlier->onCall = [&] {
        wired.loop->removeActualValueListener(earlier);
        wired.loop->removeActualValueListener(later);
    };
    wired.loop->addActualValueListener(&first);
    wired.loop->addActualValueListener(&second);
    wired.loop->process();
    wired.loop->process();
    EXPECT_EQ(1u, earlier->values.size());
    EXPECT_TRUE(later->values.empty());
}

TEST(ControlLoop, NonFiniteSetpointOrFixedValueIsRefusedAndChangesNothing)
{
    CWiredLoop wired;
    wired.loop->writeSetpoint(5.0);
    wired.loop->writeFixedControlValue(2.0);
    for (double bad : {kNaN, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(wired.loop->writeSetpoint(bad), Orx::COutOfRangeException);
        EXPECT_THROW(wired.loop->writeFixedControlValue(bad), Orx::COutOfRangeException);
        EXPECT_THROW(wired.loop->writeOutputValue(bad), Orx::COutOfRangeException);
    }
    EXPECT_EQ(5.0, wired.loop->readSetpoint());
    // The stored fixed value becomes visible only by enabling in manual mode. Writing 2.0 shows
    // that none of the refused values replaced it.
    wired.loop->setManualMode(true);
    wired.loop->setEnabled(true);
    EXPECT_EQ(std::vector<double>{2.0}, wired.output->writes());
}

TEST(ControlLoop, ALoopWithoutInputOrOutputTouchesNeither)
{
    CEchoLoop loop;
    EXPECT_FALSE(loop.inputElement());
    EXPECT_FALSE(loop.outputElement());
    // NaN marks an actual value that cannot be read because there is no input.
    EXPECT_TRUE(std::isnan(loop.actualValue()));
    loop.init();
    loop.setEnabled(true);
    loop.process();
    loop.setManualMode(true);
    loop.writeFixedControlValue(3.0);
    // The control value follows the mode changes without an output: first the fixed 3.0, then -1
    // on disabling.
    EXPECT_EQ(3.0, loop.readControlValue());
    loop.setEnabled(false);
    EXPECT_EQ(-1.0, loop.readControlValue());
}

TEST(ControlLoop, WiringIsReachableAsElements)
{
    CWiredLoop wired;
    EXPECT_EQ(wired.input.get(), dynamic_cast<CScriptedInput*>(wired.loop->inputElement().get()));
    EXPECT_EQ(wired.output.get(), dynamic_cast<CRecordingOutput*>(wired.loop->outputElement().get()));
    // One reference is the fixture's and one the loop's; the pointers returned by inputElement()
    // above are gone by now.
    EXPECT_EQ(2, wired.input.use_count());   // shared, not copied
    EXPECT_EQ(Orx::IControlLoop::CONTROL_TYPE_UNDEFINED, wired.loop->controlType());
}

TEST(ControlLoop, InitChangesNothingOnTheOutput)
{
    CWiredLoop wired;
    wired.loop->init();
    wired.loop->setEnabled(true);
    // Tried both before and after enabling: the single enable call comes from setEnabled(), and
    // neither init() adds a call or a write.
    wired.loop->init();
    EXPECT_EQ(std::vector<bool>{true}, wired.output->enableCalls());
    EXPECT_TRUE(wired.output->writes().empty());
}

TEST(ControlLoop, AnOuterLoopDrivesTheInnerLoopsSetpointAndEnableState)
{
    // The two disabled values differ, so a -3 or a -1 tells which loop it came from.
    auto outer = std::make_shared<CEchoLoop>(-3.0);
    auto inner = std::make_shared<CEchoLoop>(-1.0);
    auto innerOutput = std::make_shared<CRecordingOutput>();
    outer->setInput(std::make_shared<CScriptedInput>(2.0));
    outer->setOutput(inner);
    inner->setInput(std::make_shared<CScriptedInput>(0.5));
    inner->setOutput(innerOutput);

    outer->writeSetpoint(10.0);
    // Enabling passes down the chain, from the outer loop to the inner one and on to the inner
    // loop's output.
    outer->setEnabled(true);
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_EQ(std::vector<bool>{true}, innerOutput->enableCalls());

    // The outer result 10 + 2 = 12 becomes the inner setpoint and goes no further until the inner
    // loop runs its own cycle, which gives 12 + 0.5 = 12.5.
    outer->process();
    EXPECT_EQ(12.0, inner->readSetpoint());
    inner->process();
    EXPECT_EQ(std::vector<double>{12.5}, innerOutput->writes());

    // The outer loop's -3 lands in the inner setpoint, while the real output receives the inner
    // loop's own -1. No value calculated from -3 gets through, because the inner loop is disabled
    // as well.
    outer->setEnabled(false);
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_EQ(-3.0, inner->readSetpoint());
    EXPECT_EQ((std::vector<double>{12.5, -1.0}), innerOutput->writes());
}
