// The local controller channel with test loops and fake devices: its worker
// (started by the first enabling, stopped by stop, disconnect and
// destruction), the chain initialised at start, set points, the VivuR40
// enable line, and channels that outlive what they are bound to.
#include "orlix/driver/local/LocalControllerChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/device/io/DigitalOutPWMTimer.h"
#include "orlix/driver/local/BremaVivuR40Controller.h"
#include "orlix/driver/local/controller/controlloop/PIDControlLoop.h"
#include "orlix/driver/local/controller/controlloopoutput/AnalogChannelLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMLoopOut.h"
#include "tests/orlix/driver/local/LocalIoFixture.h"
#include "tests/orlix/driver/local/LoopTestDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using Orx::CLocalControllerChannel;
using OrxTest::CRecordingOutput;
using OrxTest::CScriptedInput;
using OrxTest::CTestLoop;
using OrxTest::waitFor;
using Strings = std::vector<std::string>;

// A PID loop from its configuration element: 20 ms, output 0 to 1000.
std::shared_ptr<Orx::CPIDControlLoop> pidLoop(double setpoint, double disabledU = 0.0,
                                              bool enabled = false)
{
    // Boost's property tree keeps XML attributes under the xmlattr key, so these paths build the
    // same tree as a parsed PIDParam element with attributes. The loop therefore goes through its
    // real configuration constructor.
    boost::property_tree::ptree tree;
    tree.put("Enabled", enabled);
    tree.put("PIDParam.<xmlattr>.Name", "Test");
    tree.put("PIDParam.<xmlattr>.K", 1);
    tree.put("PIDParam.<xmlattr>.Ti", 1);
    tree.put("PIDParam.<xmlattr>.Td", 0);
    tree.put("PIDParam.<xmlattr>.DerivativeGainLimit", 10);
    tree.put("PIDParam.<xmlattr>.MinU", 0);
    tree.put("PIDParam.<xmlattr>.MaxU", 1000);
    // Written to the output when the loop is disabled. The BremaVivuR40 tests pass 3 here to tell
    // that write apart from the control values.
    tree.put("PIDParam.<xmlattr>.DisabledU", disabledU);
    tree.put("PIDParam.<xmlattr>.SampleTime_ms", 20);
    tree.put("PIDParam.<xmlattr>.Setpoint", setpoint);
    return std::make_shared<Orx::CPIDControlLoop>(tree);
}

// An input that counts its initialisations.
class CCountingInput : public CScriptedInput
{
public:
    using CScriptedInput::CScriptedInput;
    // Replaces the scripted input's own init, so that the count is its whole effect. Tests read it
    // straight after a start without waiting, which holds because the chain is initialised before
    // start or setEnabled returns.
    void init() override { ++inits; }
    std::atomic<int> inits{0};
};

class LocalControllerChannel : public OrxTest::CLocalIoFixture
{
protected:
    // Gives the loop both ends, as a channel refuses to start a loop that lacks one. Loops made in
    // the same test share one input and one output, so the initialisation count and the recorded
    // writes add up over them.
    std::shared_ptr<CTestLoop> testLoop(int sampleTime_ms = 20)
    {
        auto loop = std::make_shared<CTestLoop>(sampleTime_ms);
        loop->setInput(input);
        loop->setOutput(output);
        return loop;
    }

    std::shared_ptr<CCountingInput> input = std::make_shared<CCountingInput>(0.0);
    std::shared_ptr<CRecordingOutput> output = std::make_shared<CRecordingOutput>();
};

TEST_F(LocalControllerChannel, EntersBothNameServersAndStartsNothing)
{
    auto loop = testLoop();
    // Set on the loop directly, past the channel, to show that the channel does not report this
    // flag alone.
    loop->setEnabled(true);
    {
        // The inner scope destroys the channel before the last two checks, which expect its name
        // to be gone from both name servers.
        CLocalControllerChannel channel("Loop1", loop);
        EXPECT_EQ(&channel, CLocalControllerChannel::NameServer.lookup("Loop1"));
        EXPECT_EQ(&channel, Orx::IControllerChannel::NameServer.lookup("Loop1"));
        EXPECT_EQ(loop, channel.controlLoop());
        channel.connectToDevice();
        // The loop's own flag is set, but no worker runs.
        EXPECT_FALSE(channel.isControlLoopEnabled());
        EXPECT_EQ(0, input->inits.load());
        EXPECT_EQ(0, loop->cycles());
    }
    EXPECT_FALSE(CLocalControllerChannel::NameServer.isRegistered("Loop1"));
    EXPECT_FALSE(Orx::IControllerChannel::NameServer.isRegistered("Loop1"));
}

TEST_F(LocalControllerChannel, ANameTakenOrNoLoopLeavesNothingRegistered)
{
    CLocalControllerChannel first("Loop1", testLoop());
    // The constructor throws, so no destructor runs for the second channel. The look-ups below
    // show that the failed attempt neither replaced nor removed the entries of the first.
    EXPECT_THROW(CLocalControllerChannel("Loop1", testLoop()), Orx::CConfigurationException);
    EXPECT_EQ(&first, CLocalControllerChannel::NameServer.lookup("Loop1"));
    EXPECT_EQ(&first, Orx::IControllerChannel::NameServer.lookup("Loop1"));
    // The name is free here, so the missing loop is the cause of the refusal, and Loop2 must not
    // stay behind on either server.
    EXPECT_THROW(CLocalControllerChannel("Loop2", nullptr), Orx::CNullPointerException);
    EXPECT_FALSE(CLocalControllerChannel::NameServer.isRegistered("Loop2"));
    EXPECT_FALSE(Orx::IControllerChannel::NameServer.isRegistered("Loop2"));
}

TEST_F(LocalControllerChannel, TheFirstEnablingStartsOneWorkerASecondNone)
{
    auto loop = testLoop();
    CLocalControllerChannel channel("Loop1", loop);
    channel.setEnabled(true);
    EXPECT_TRUE(channel.isControlLoopEnabled());
    // The thread id read next is set by a running cycle, so the test has to see cycles before it
    // asks for it.
    ASSERT_TRUE(waitFor([&] { return loop->cycles() >= 2; }));
    const std::thread::id worker = loop->cycleThread();
    channel.setEnabled(true);
    // Counted after the second enabling. One further cycle could already have been under way at
    // that moment; the second one must have begun later, so the thread id compared below is a
    // fresh one.
    const int cycles = loop->cycles();
    ASSERT_TRUE(waitFor([&] { return loop->cycles() >= cycles + 2; }));
    EXPECT_EQ(worker, loop->cycleThread());
    EXPECT_NE(std::this_thread::get_id(), worker);
    // A second start would have initialised the chain again and made this 2.
    EXPECT_EQ(1, input->inits.load());

    // Disabling keeps the worker; the loop's cycle goes on.
    channel.setEnabled(false);
    EXPECT_FALSE(channel.isControlLoopEnabled());
    const int disabledCycles = loop->cycles();
    EXPECT_TRUE(waitFor([&] { return loop->cycles() >= disabledCycles + 2; }));
    EXPECT_EQ(1, input->inits.load());
}

TEST_F(LocalControllerChannel, DisconnectStopsTheWorkerAndEnablingRestartsIt)
{
    auto loop = testLoop();
    CLocalControllerChannel channel("Loop1", loop);
    channel.setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return loop->cycles() >= 1; }));
    environment()->disconnect();
    // The channel reports enabled when the loop's flag is set and a worker runs. After the
    // disconnect the flag is still set, as the next line shows, but the worker is gone.
    EXPECT_FALSE(channel.isControlLoopEnabled());
    EXPECT_TRUE(loop->isEnabled());
    // With the worker stopped the count stands still, so a higher count later can come only from a
    // new worker.
    const int cycles = loop->cycles();

    channel.setEnabled(true);
    EXPECT_TRUE(channel.isControlLoopEnabled());
    // Each start initialises the chain again: once for the first enabling and once for the restart
    // after the disconnect.
    EXPECT_EQ(2, input->inits.load());
    EXPECT_TRUE(waitFor([&] { return loop->cycles() > cycles; }));
    channel.stop();
    EXPECT_FALSE(channel.isControlLoopEnabled());
    // Stopping a channel whose worker has already ended must be harmless, since stop, disconnect
    // and destruction may follow one another.
    channel.stop();
}

TEST_F(LocalControllerChannel, SetPointsAreClampedOnlyThroughTheScaledWrite)
{
    auto loop = testLoop();
    CLocalControllerChannel channel("Loop1", loop);
    channel.setSetpointRange(0.0, 100.0);
    // With the range 0 to 100, 150 becomes 100 and the -4 below becomes 0.
    channel.writeSetPoint(150.0);
    EXPECT_EQ(100.0, channel.getSetPoint());
    channel.writeSetPoint(-4.0);
    EXPECT_EQ(0.0, channel.getSetPoint());
    // The unscaled write goes past the range, so 150 arrives in the loop as it is.
    channel.writeSetPointUnscaled(150.0);
    EXPECT_EQ(150.0, channel.getSetPoint());
    EXPECT_EQ(150.0, loop->readSetpoint());

    // User units through the channel's scaling, loop units beneath.
    channel.setScaling(new Orx::CLinearScaling(2.0, 1.0));
    // With factor 2 and offset 1, the loop's 10 reads as 2 * 10 + 1 = 21 in user units.
    channel.writeSetPointUnscaled(10.0);
    EXPECT_EQ(21.0, channel.getSetPoint());
    // The way back: 41 in user units is (41 - 1) / 2 = 20 in the loop. Value and manual mode are
    // set before the enabling, so that the first value written is already the manual one.
    channel.writeManualControlValue(41.0);
    channel.setManualMode(true);
    channel.setEnabled(true);
    EXPECT_EQ(20.0, channel.readControlValueUnscaled());
    EXPECT_EQ(41.0, channel.readControlValue());
    // The output lies beneath the scaling and must receive 20, not 41.
    EXPECT_EQ((std::vector<double>{20.0}), output->writes());
}

TEST_F(LocalControllerChannel, StartRefusesALoopWithoutInputOrOutput)
{
    // Built by hand, because testLoop would supply the output that has to be missing.
    auto noOutput = std::make_shared<CTestLoop>(20);
    noOutput->setInput(input);
    CLocalControllerChannel channel("Loop1", noOutput);
    const std::string message =
        OrxTest::messageOf<Orx::CConfigurationException>([&] { channel.setEnabled(true); });
    // The text has to name the channel as well as the missing part, since a configuration may hold
    // many loops.
    EXPECT_NE(std::string::npos, message.find("Loop1")) << message;
    EXPECT_NE(std::string::npos, message.find("no output")) << message;
    EXPECT_FALSE(channel.isControlLoopEnabled());
    // The refused enabling leaves neither a running worker nor a set flag in the loop.
    EXPECT_FALSE(noOutput->isEnabled());

    // A cascaded loop without input.
    auto outer = testLoop();
    // The outer loop is complete in itself; the gap is in the loop that serves as its output.
    // Start must therefore follow the chain of outputs and not check the first loop alone.
    auto inner = std::make_shared<CTestLoop>(20);
    inner->setOutput(std::make_shared<CRecordingOutput>());
    outer->setOutput(inner);
    CLocalControllerChannel cascade("Loop2", outer);
    // Calls start directly, which shows that the check belongs to starting and does not depend on
    // the enabling.
    const std::string cascadeMessage =
        OrxTest::messageOf<Orx::CConfigurationException>([&] { cascade.start(); });
    EXPECT_NE(std::string::npos, cascadeMessage.find("Cascaded control loop")) << cascadeMessage;
    EXPECT_NE(std::string::npos, cascadeMessage.find("no input")) << cascadeMessage;
}

TEST_F(LocalControllerChannel, StartReadiesTheWholeCascadeOnOneWorker)
{
    // Outer PID: its control value is the inner PID's setpoint; the inner
    // PID drives a PWM output, which must be in PWM mode before its first
    // value.
    auto outer = pidLoop(50.0);
    auto inner = pidLoop(0.0);
    auto innerInput = std::make_shared<CCountingInput>(0.0);
    outer->setInput(input);
    outer->setOutput(inner);
    inner->setInput(innerInput);
    inner->setOutput(std::make_shared<Orx::CPWMLoopOut>(pwm.get()));
    CLocalControllerChannel channel("Cascade", outer);
    // Starting without enabling already initialises the inputs of both loops and switches the
    // output to PWM mode, before a value can be written.
    channel.start();
    EXPECT_TRUE(pwm->pwmModeActive());
    EXPECT_EQ(1, input->inits.load());
    EXPECT_EQ(1, innerInput->inits.load());

    channel.setEnabled(true);
    // The test never enables the inner loop itself; enabling the channel has to reach down the
    // cascade.
    EXPECT_TRUE(inner->isEnabled());
    // The inner loop runs: its output reaches the PWM duty cycle.
    EXPECT_TRUE(waitFor([&] { return pwm->pwmControl().onDuration_ms() > 0; }));
    EXPECT_GT(inner->readSetpoint(), 0.0);
}

TEST_F(LocalControllerChannel, AReleasedOutputChannelIsReportedAndTheLoopRunsOn)
{
    auto loop = pidLoop(10.0);
    loop->setInput(input);
    loop->setOutput(std::make_shared<Orx::CAnalogChannelLoopOut>(heater.get()));
    CLocalControllerChannel channel("Loop1", loop);
    channel.setEnabled(true);
    // The heater is released only after the loop has written to it, so that the release hits a
    // loop at work.
    ASSERT_TRUE(waitFor([&] { return !journal("AODev writeOutput").empty(); }));

    // The capture has to exist before the channel is released, or the worker's first report could
    // be missed.
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    heater.reset();
    ASSERT_TRUE(waitFor([&] { return exceptions.countContaining("no longer exists") > 0; }));
    // A failing write is logged by the worker and does not end or disable the loop.
    EXPECT_TRUE(channel.isControlLoopEnabled());
    // Disabling writes DisabledU: refused the same way, nothing crashes.
    EXPECT_THROW(channel.setEnabled(false), Orx::CDeviceAccessException);
}

TEST_F(LocalControllerChannel, DestroyedAfterShutdownItCreatesNoEnvironment)
{
    // Held by pointer, so that the test can destroy it after the environment has been shut down.
    auto channel = std::make_unique<CLocalControllerChannel>("Loop1", testLoop());
    environment()->shutdown();
    OrxTest::CLogCapture construction("CtorDtorLogger");
    channel.reset();
    // If the destructor asked for an environment and so created a new one, the construction of its
    // registries would show up in this log.
    EXPECT_EQ(0, construction.countContaining("CTOR CObjectRegistryBase"));
}

class BremaVivuR40 : public LocalControllerChannel
{
protected:
    // Its loop holds 40 in manual mode and writes 3 when disabled.
    std::unique_ptr<Orx::CBremaVivuR40Controller> controller(const std::string& name,
                                                             const std::string& enableLine)
    {
        auto loop = pidLoop(0.0, 3.0);
        loop->setInput(input);
        loop->setOutput(std::make_shared<Orx::CAnalogChannelLoopOut>(heater.get()));
        auto channel = std::make_unique<Orx::CBremaVivuR40Controller>(name, loop);
        channel->setProperties(tree("<PwmOutputEnable>" + enableLine + "</PwmOutputEnable>"));
        // Manual mode fixes the output at 40, which makes the journal independent of the PID
        // calculation and its timing.
        channel->writeManualControlValue(40.0);
        channel->setManualMode(true);
        return channel;
    }
};

TEST_F(BremaVivuR40, SwitchesTheEnableLineBeforeTheLoop)
{
    auto channel = controller("Stirrer", "Enable");
    channel->setEnabled(true);
    channel->setEnabled(false);
    Strings order;
    // The order between two devices matters, so the common journal is filtered here instead of
    // reading one device's entries. Calling rfind with position 0 tests whether the entry starts
    // with the text.
    for (const std::string& entry : OrxTest::CCallJournal::instance().entries())
        if (entry.rfind("DODev writeOutput 1", 0) == 0 || entry.rfind("AODev writeOutput", 0) == 0)
            order.push_back(entry);
    // The enable line goes on before the first control value and off before DisabledU is written.
    EXPECT_EQ((Strings{"DODev writeOutput 1 on", "AODev writeOutput 0 40",
                       "DODev writeOutput 1 off", "AODev writeOutput 0 3"}),
              order);
}

TEST_F(BremaVivuR40, ALoopThatCannotStartSwitchesTheEnableLineOffAgain)
{
    auto noOutput = pidLoop(0.0);
    noOutput->setInput(input);
    Orx::CBremaVivuR40Controller channel("Stirrer", noOutput);
    channel.setProperties(tree("<PwmOutputEnable>Enable</PwmOutputEnable>"));
    EXPECT_THROW(channel.setEnabled(true), Orx::CConfigurationException);
    // The line is switched on before the loop is found to lack an output. Without the second entry
    // it would stay on with no loop running.
    EXPECT_EQ((Strings{"DODev writeOutput 1 on", "DODev writeOutput 1 off"}),
              journal("DODev writeOutput 1"));
}

TEST_F(BremaVivuR40, TheEnableLineMustBeADigitalOutputChannel)
{
    auto loop = pidLoop(0.0);
    Orx::CBremaVivuR40Controller channel("Stirrer", loop);
    // A missing key surfaces as the property tree's own exception, not as a configuration
    // exception.
    EXPECT_THROW(channel.setProperties(tree("<Other>Enable</Other>")),
                 boost::property_tree::ptree_bad_path);
    // Heater exists, but as an analog output channel, so the look-up among the digital output
    // channels does not find it.
    const std::string message = OrxTest::messageOf<Orx::CConfigurationException>(
        [&] { channel.setProperties(tree("<PwmOutputEnable>Heater</PwmOutputEnable>")); });
    EXPECT_EQ(0u, message.rfind("Object Heater is not registered on this name server", 0))
        << message;
}

TEST_F(BremaVivuR40, WithoutItsEnableLineItCanStillBeDisabledButNotEnabled)
{
    auto channel = controller("Stirrer", "Enable");
    enable.reset();
    // The enable line comes first, so its failure stops the enabling before the loop starts, and
    // nothing reaches the analog output.
    EXPECT_THROW(channel->setEnabled(true), Orx::CDeviceAccessException);
    EXPECT_FALSE(channel->isControlLoopEnabled());
    EXPECT_TRUE(journal("AODev").empty());

    // Needs a name and a line of its own: Stirrer is still registered and the Enable channel no
    // longer exists.
    auto enabled = controller("Mixer", "Switch");
    enabled->setEnabled(true);
    switchChannel.reset();
    // Unlike enabling, disabling carries on without the line, so that the loop still stops
    // controlling and writes its DisabledU of 3.
    enabled->setEnabled(false);
    EXPECT_FALSE(enabled->isControlLoopEnabled());
    EXPECT_EQ((Strings{"AODev writeOutput 0 40", "AODev writeOutput 0 3"}),
              journal("AODev writeOutput"));
}

} // namespace
