// The configuration folder sim_local_control opened as a client would, with
// a simulated plant behind its simulated devices: the seven loops run end to
// end on their workers. Waits are condition waits with generous limits; the
// plant is fast (time constants of a second or less) to keep the runs short.
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/DigitalOutPWMTimer.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/driver/local/BremaVivuR40Controller.h"
#include "orlix/driver/local/LocalControllerChannel.h"
#include "orlix/driver/local/LocalFactoriesRegistration.h"
#include "orlix/driver/local/controller/common/IControlLoop.h"
#include "orlix/driver/local/controller/common/IControlLoopValueListener.h"
#include "orlix/driver/sim/AnalogIn/SimAnalogIn.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOut.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOut.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimPlant.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using Orx::CEnvironment;
using Orx::CLocalControllerChannel;
using OrxTest::CSimPlant;
using OrxTest::waitFor;

constexpr std::chrono::seconds Patience(60);
const char* const ControllerNames[] = {"BathCascade", "DosingFlow", "LagPid",    "OvenPid",
                                       "Peltier",     "Stirrer",    "Thermostat"};

template <class T> T* simDevice(const std::string& name)
{
    return dynamic_cast<T*>(CEnvironment::getInstance()->deviceRegistry().get(name).get());
}

void openConfiguration()
{
    CEnvironment::getInstance()->shutdown();
    Orx::registerDevicePlugin();
    Orx::registerSimPlugin();
    Orx::registerLocalPlugin();
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR
                                                              "/sim_local_control");
}

// Steps a process of the plant with the cycles of the loop that drives it:
// after every cycle the process moves on by the loop's sample time, with the
// control value that cycle wrote, before the next cycle reads it.
class CLoopSteppedProcess : public Orx::IControlLoopValueListener
{
public:
    CLoopSteppedProcess(CSimPlant& plant, int process, std::shared_ptr<Orx::IControlLoop> loop)
        : m_plant(plant), m_process(process), m_loop(std::move(loop))
    {
        m_plant.stepByCaller(m_process);
        m_loop->addActualValueListener(this);
    }
    ~CLoopSteppedProcess() { m_loop->removeActualValueListener(this); }
    CLoopSteppedProcess(const CLoopSteppedProcess&) = delete;
    CLoopSteppedProcess& operator=(const CLoopSteppedProcess&) = delete;

    // On the loop's worker, with the loop locked.
    void actualValueUpdated(double) override
    {
        m_plant.advance(m_process, std::chrono::milliseconds(m_loop->sampleTime_ms()));
    }

private:
    CSimPlant& m_plant;
    const int m_process;
    const std::shared_ptr<Orx::IControlLoop> m_loop;
};

class SimLocalControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        openConfiguration();
        analogIn = simDevice<Orx::CSimAnalogIn>("SimAI");
        analogOut = simDevice<Orx::CSimAnalogOut>("SimAO");
        digitalOut = simDevice<Orx::CSimDigitalOut>("SimDO");
        ASSERT_NE(nullptr, analogIn);
        ASSERT_NE(nullptr, analogOut);
        ASSERT_NE(nullptr, digitalOut);
    }

    void TearDown() override
    {
        plant.reset();
        CEnvironment::getInstance()->shutdown();
    }

    // Connects the environment, then starts the plant: an oven and a bath
    // heated by analog outputs, a room by a digital output, and a Peltier
    // element heating or cooling by its direction pattern.
    void connectWithPlant()
    {
        CEnvironment::getInstance()->connect();
        plant = std::make_unique<CSimPlant>();
        oven = plant->addProcess(
            {20.0, 1.0, 0.5, CSimPlant::analogOutput(analogOut, 0), {{analogIn, 0, 10.0}}});
        bath = plant->addProcess(
            {20.0, 0.8, 1.0, CSimPlant::analogOutput(analogOut, 1), {{analogIn, 1, 10.0}}});
        room = plant->addProcess(
            {20.0, 10.0, 1.0, CSimPlant::digitalOutputBit(digitalOut, 0), {{analogIn, 2, 10.0}}});
        peltier =
            plant->addProcess({25.0,
                               0.2,
                               0.5,
                               CSimPlant::signedByPattern(digitalOut, 0x10, 0x20,
                                                          CSimPlant::analogOutput(analogOut, 2)),
                               {{analogIn, 3, 10.0}}});
        plant->start();
    }

    // Stops the plant, then disconnects.
    void disconnect()
    {
        plant->stop();
        EXPECT_EQ(0, plant->failedTicks());
        CEnvironment::getInstance()->disconnect();
    }

    static CLocalControllerChannel* controller(const std::string& name)
    {
        return CLocalControllerChannel::NameServer.lookup(name);
    }

    // Waits until the channel's actual value is within tolerance of target.
    static bool settlesAt(CLocalControllerChannel* channel, double target, double tolerance = 2.0)
    {
        return waitFor([&] { return std::fabs(channel->readActualValue() - target) < tolerance; },
                       Patience);
    }

    // Waits until the channel keeps its actual value within tolerance of
    // target for a second of readings in a row (20, 50 ms apart). A machine
    // that stalls the loops now and then may push the value out of the band
    // on its way there, but cannot keep a loop that holds from holding.
    static bool holdsAt(CLocalControllerChannel* channel, double target, double tolerance = 2.0)
    {
        int inBand = 0;
        return waitFor(
            [&] {
                inBand = std::fabs(channel->readActualValue() - target) < tolerance ? inBand + 1 : 0;
                if (inBand >= 20)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return false;
            },
            Patience);
    }

    Orx::CSimAnalogIn* analogIn = nullptr;
    Orx::CSimAnalogOut* analogOut = nullptr;
    Orx::CSimDigitalOut* digitalOut = nullptr;
    std::unique_ptr<CSimPlant> plant;
    int oven = -1;
    int bath = -1;
    int room = -1;
    int peltier = -1;
};

TEST_F(SimLocalControl, TheFolderOpensWithTheLocalBusAndEveryChannel)
{
    Orx::CBusRegistry& buses = CEnvironment::getInstance()->busRegistry();
    ASSERT_TRUE(buses.exists("LocalBus"));
    EXPECT_EQ("Orx::CLocalBus", buses.get("LocalBus")->getBusTypeName());
    EXPECT_TRUE(buses.exists("SimulatedBus"));
    for (const char* name : ControllerNames) {
        EXPECT_TRUE(CLocalControllerChannel::NameServer.isRegistered(name)) << name;
        EXPECT_TRUE(Orx::IControllerChannel::NameServer.isRegistered(name)) << name;
    }
    EXPECT_NE(nullptr, dynamic_cast<Orx::CBremaVivuR40Controller*>(controller("Stirrer")));

    CEnvironment::getInstance()->connect();
    EXPECT_TRUE(buses.get("LocalBus")->isConnected());
    for (const char* name : ControllerNames)
        EXPECT_FALSE(controller(name)->isControlLoopEnabled()) << name;
}

TEST_F(SimLocalControl, OvenPidHoldsItsSetPointFollowsAChangeAndWritesDisabledU)
{
    connectWithPlant();
    CLocalControllerChannel* ovenPid = controller("OvenPid");
    CLoopSteppedProcess steppedOven(*plant, oven, ovenPid->controlLoop());
    plant->watchHold(oven, 60.0, 0.5);
    ovenPid->setEnabled(true);
    ASSERT_TRUE(holdsAt(ovenPid, 60.0));
    // Once at its set point the oven stays near it for four seconds of the
    // plant's time: no overshoot on its way in, no dip while it holds. It
    // moves with the loop's cycles, so a stall cannot change the plant time
    // a cycle meets; it stays within a degree.
    ASSERT_TRUE(waitFor([&] { return plant->hold(oven).heldFor_s >= 4.0; }, Patience));
    const CSimPlant::SHold hold = plant->hold(oven);
    EXPECT_GT(hold.lowest, 58.0);
    EXPECT_LT(hold.highest, 62.0);
    ovenPid->writeSetPoint(40.0);
    ASSERT_TRUE(settlesAt(ovenPid, 40.0));
    EXPECT_GT(analogOut->getSimulatedOutput(0), 5.0);
    ovenPid->setEnabled(false);
    EXPECT_EQ(0.0, analogOut->getSimulatedOutput(0));
    disconnect();
}

TEST_F(SimLocalControl, BathCascadeIsCutOffAtEighty)
{
    connectWithPlant();
    CLocalControllerChannel* cascade = controller("BathCascade");
    cascade->setEnabled(true);
    ASSERT_TRUE(settlesAt(cascade, 50.0));

    // Asked for 90, the temperature loop saturates; the cut-off holds the
    // bath near 80 by switching the heater to its disabled value above it.
    cascade->writeSetPoint(90.0);
    ASSERT_TRUE(waitFor([&] { return plant->value(bath) > 78.0; }, Patience));
    EXPECT_TRUE(waitFor(
        [&] {
            return cascade->readControlValue() >= 99.0 && analogOut->getSimulatedOutput(1) == 0.0;
        },
        Patience));
    double highest = 0.0;
    for (int i = 0; i < 40; ++i) {
        highest = std::max(highest, plant->value(bath));
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_LT(highest, 90.0);
    EXPECT_GT(highest, 76.0);
    disconnect();
}

TEST_F(SimLocalControl, ThermostatTogglesWithinItsBand)
{
    connectWithPlant();
    controller("Thermostat")->setEnabled(true);
    // Heater on below 24, off above 26: on, off, on and off again.
    int switchedOff = 0;
    bool wasOn = false;
    double lowest = 100.0;
    double highest = 0.0;
    ASSERT_TRUE(waitFor(
        [&] {
            const bool on = (digitalOut->outputStates() & 1u) != 0;
            if (wasOn && !on)
                ++switchedOff;
            wasOn = on;
            if (switchedOff > 0) {
                lowest = std::min(lowest, plant->value(room));
                highest = std::max(highest, plant->value(room));
            }
            return switchedOff >= 2;
        },
        Patience));
    EXPECT_GT(lowest, 22.5);
    EXPECT_LT(highest, 27.5);
    disconnect();
}

TEST_F(SimLocalControl, LagPidApproachesItsSetPoint)
{
    connectWithPlant();
    CLocalControllerChannel* lag = controller("LagPid");
    lag->setEnabled(true);
    EXPECT_TRUE(settlesAt(lag, 30.0, 1.0));
    disconnect();
}

TEST_F(SimLocalControl, PeltierCoolsWithTheNegativeAndHeatsWithThePositivePattern)
{
    connectWithPlant();
    CLocalControllerChannel* element = controller("Peltier");
    element->writeSetPoint(15.0);
    element->setEnabled(true);
    ASSERT_TRUE(waitFor(
        [&] {
            return (digitalOut->outputStates() & 0x30u) == 0x10u &&
                   analogOut->getSimulatedOutput(2) > 10.0;
        },
        Patience));
    EXPECT_TRUE(settlesAt(element, 15.0));
    element->writeSetPoint(40.0);
    ASSERT_TRUE(waitFor([&] { return (digitalOut->outputStates() & 0x30u) == 0x20u; }, Patience));
    EXPECT_TRUE(settlesAt(element, 40.0));
    disconnect();
}

TEST_F(SimLocalControl, StirrerSetsItsEnableBitBeforeTheFirstPwmValue)
{
    CEnvironment::getInstance()->connect();
    CLocalControllerChannel* stirrer = controller("Stirrer");
    OrxTest::CLogCapture sim("SimLogger");
    stirrer->writeManualControlValue(40.0);
    stirrer->setManualMode(true);
    stirrer->setEnabled(true);
    EXPECT_TRUE(digitalOut->outputStates() & 0x2u);
    Orx::CDigitalOutChannel* pwm = Orx::CDigitalOutChannel::NameServer.lookup("StirrerPwm");
    EXPECT_TRUE(pwm->pwmModeActive());
    EXPECT_EQ(40u, pwm->pwmControl().onDuration_ms());
    // The PWM switches the output on and off.
    bool seenOn = false;
    bool seenOff = false;
    EXPECT_TRUE(waitFor(
        [&] {
            ((digitalOut->outputStates() & 0x4u) ? seenOn : seenOff) = true;
            return seenOn && seenOff;
        },
        Patience));
    const std::vector<std::string> records = sim.messages();
    const auto enableOn = std::find(records.begin(), records.end(), "Digital out channel[1]  1");
    const auto firstPwm = std::find_if(records.begin(), records.end(), [](const std::string& r) {
        return r.rfind("Digital out channel[2]", 0) == 0;
    });
    ASSERT_NE(records.end(), enableOn);
    EXPECT_LT(enableOn - records.begin(), firstPwm - records.begin());

    stirrer->setEnabled(false);
    EXPECT_FALSE(digitalOut->outputStates() & 0x2u);
    CEnvironment::getInstance()->disconnect();
}

TEST_F(SimLocalControl, DosingFlowRunsThePumpAtMostAtItsMaximumFlow)
{
    CEnvironment::getInstance()->connect();
    Orx::IPumpInterface* pump = Orx::IPumpInterface::NameServer.lookup("DosingPump");
    CLocalControllerChannel* dosing = controller("DosingFlow");
    const double maximum = pump->maximumFlow();
    ASSERT_GT(maximum, 0.0);
    dosing->writeManualControlValue(maximum * 10.0);
    dosing->setManualMode(true);
    dosing->setEnabled(true);
    EXPECT_TRUE(pump->isPumping());
    EXPECT_DOUBLE_EQ(maximum, pump->actualFlow(Orx::FLOW_TARGET));
    dosing->setEnabled(false);
    EXPECT_TRUE(waitFor([&] { return !pump->isPumping(); }, Patience));
    CEnvironment::getInstance()->disconnect();
}

TEST_F(SimLocalControl, DisconnectStopsTheWorkersAndEnablingRestartsThem)
{
    connectWithPlant();
    CLocalControllerChannel* ovenPid = controller("OvenPid");
    ovenPid->setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return analogOut->getSimulatedOutput(0) > 0.0; }, Patience));
    disconnect();
    EXPECT_FALSE(ovenPid->isControlLoopEnabled());

    connectWithPlant();
    ovenPid->setEnabled(true);
    EXPECT_TRUE(ovenPid->isControlLoopEnabled());
    EXPECT_TRUE(settlesAt(ovenPid, 60.0));
    disconnect();
}

TEST_F(SimLocalControl, ShutdownWithoutDisconnectWhileWorkersRunThenOpenAgain)
{
    connectWithPlant();
    for (const char* name : {"OvenPid", "BathCascade", "LagPid", "Peltier", "Thermostat"})
        controller(name)->setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return analogOut->getSimulatedOutput(0) > 0.0; }, Patience));
    plant.reset();
    CEnvironment::getInstance()->shutdown();
    EXPECT_FALSE(CLocalControllerChannel::NameServer.isRegistered("OvenPid"));

    SetUp();
    connectWithPlant();
    controller("OvenPid")->setEnabled(true);
    EXPECT_TRUE(settlesAt(controller("OvenPid"), 60.0));
    disconnect();
}

} // namespace
