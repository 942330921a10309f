// Tests of the continuous-flow pump with its control machine and pumping
// states on their own thread: two syringe pumps of 1 ml on fake axes that
// move along the clock, and recording fake valves. A stroke at the test
// flow takes about two seconds; every wait is a condition wait.
#include "orlix/device/pump/DuofluxPump.h"

#include "hsmcore/StateEx.h"
#include "orlix/common/Event.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/device/EmergencyEvent.h"
#include "orlix/device/pump/DuofluxControlQt.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/pump/DuofluxPumpFactory.h"
#include "orlix/device/pump/DuofluxPumpingState.h"
#include "orlix/device/pump/DuofluxValve.h"
#include "orlix/device/pump/Syringe.h"
#include "orlix/device/pump/SyringePumpWithDrive.h"
#include "tests/support/EnvironmentEvents.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/FakeValve.h"
#include "tests/support/Gate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MachineThreadRunner.h"
#include "tests/support/QtWorker.h"
#include "tests/support/VolumeTimerWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Orx::CDuofluxParam;
using Orx::CDuofluxPump;
using Orx::stValveConfig;
using Orx::SiUnits::CUnit;
using Orx::SiUnits::CValueWithUnit;
using OrxTest::CFakeAxis;
using OrxTest::CFakeValve;
using OrxTest::CLogCapture;
using OrxTest::waitFor;

constexpr int kCountsPerMm = 2048;
constexpr double kMlPerMm = 0.1;
const CUnit kMl(-3, 68, 1);
const CUnit kMlPerMin(-3, 68, 60);
// 0.4 ml/s, just below the pump's maximum of 1 ml / 2.4 s.
constexpr double kFlow_ml_min = 24.0;

// Records which pumping state finished a stroke, from the machine's thread.
class CStrokeRecord
{
public:
    void add(int slot, double dispensed, double dosed)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slots.push_back(slot);
        m_volumes.push_back(dispensed);
        m_dosed.push_back(dosed);
    }
    std::vector<int> finishedSlots() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_slots;
    }
    std::vector<double> volumes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_volumes;
    }
    // The part of each stroke that counts for the request under way.
    std::vector<double> dosedVolumes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dosed;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_slots;
    std::vector<double> m_volumes;
    std::vector<double> m_dosed;
};

// Two 1 ml syringe pumps on clocked fake axes (10 mm at up to 100 mm/s), two
// recording valves per syringe, and the continuous-flow pump "DuoPump" with
// a refill flow of 5 ml/s and a cross flow of 0.2 s.
class DuofluxPumpTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Orx::CEnvironment::getInstance()->initialize(); }

    DuofluxPumpTest()
    {
        for (int i = 0; i < 2; ++i) {
            boost::property_tree::ptree entry;
            entry.put("MaxPosition", 10 * kCountsPerMm);
            entry.put("MinPosition", 0);
            entry.put("MaxVelocity", 6000000);
            axes[i] = std::make_unique<CFakeAxis>("DuoDrive" + std::to_string(i + 1));
            axes[i]->setProperties(entry);
            axes[i]->setMotion(CFakeAxis::CLOCKED);
            syringes[i] = std::make_unique<Orx::CSyringePumpWithDrive>(axes[i].get(),
                                                                       "DuoSyringe" + std::to_string(i + 1));
            syringes[i]->setSyringe(Orx::CSyringe::fromMillilitersPerMillimeter(kMlPerMm, 10.0));
            for (int v = 0; v < 2; ++v)
                valves[i][v] = std::make_unique<CFakeValve>("DuoValve" + std::to_string(i + 1) +
                                                            std::to_string(v + 1));
        }
        setLevels(0.3, 0.6);
        pump = std::make_unique<CDuofluxPump>("DuoPump");
    }

    ~DuofluxPumpTest() override
    {
        pump.reset();
        for (auto& syringe : syringes)
            syringe->stopPumping();
    }

    CDuofluxParam parameters()
    {
        CDuofluxParam p;
        for (int i = 0; i < 2; ++i) {
            p.setPump(static_cast<unsigned char>(i), syringes[i].get());
            stValveConfig inlet;
            inlet.setValve(valves[i][0].get(), 0, 1, 0);
            stValveConfig outlet;
            outlet.setValve(valves[i][1].get(), 1, 0, 0);
            p.setValveConfig(static_cast<unsigned char>(i), 0, inlet);
            p.setValveConfig(static_cast<unsigned char>(i), 1, outlet);
        }
        p.setRefillFlow(CValueWithUnit(5.0, kMl));
        p.setCrossFlowDuration_s(0.2);
        return p;
    }

    void configure() { pump->setDuofluxParameters(parameters()); }

    void setLevels(double level0, double level1)
    {
        axes[0]->setRawCounter(countsForLevel(level0));
        axes[1]->setRawCounter(countsForLevel(level1));
    }

    static int countsForLevel(double level_ml)
    {
        return static_cast<int>((10.0 - level_ml / kMlPerMm) * kCountsPerMm);
    }

    bool initializeAndWait()
    {
        pump->initialize();
        return waitFor([this] { return pump->isInitialized(); }, 10s);
    }

    Orx::CDuofluxPumpingState* pumpingState(int slot)
    {
        return pump->controlMachine()->findChild<Orx::CDuofluxPumpingState*>(
            QStringLiteral("SyringePumpPumping") + QString::number(slot));
    }

    // Empties the environment's event queue; what it held, oldest first.
    static std::vector<std::shared_ptr<Orx::CEvent>> takeEvents() { return OrxTest::takeEnvironmentEvents(); }

    // Holds the machine's thread from its start until the gate opens: what
    // the client asks meanwhile waits, in order, on the machine's queue.
    void holdMachineThread(OrxTest::CGate& gate)
    {
        // Queued before the thread runs, so it is the first thing the thread does.
        QMetaObject::invokeMethod(
            pump->controlMachine(), [&gate] { gate.pass(); }, Qt::QueuedConnection);
    }

    // The final stroke of a volume request doses the rest of the volume on
    // one syringe, at the flow, until the volume timer planned for that rest
    // stops it. The machine's thread may run that timer late, never early:
    // the stroke doses the rest and what flowed while its stop was late. It
    // is late by no more than the time-out shows: the timer was armed with
    // the interval planned, and the stroke ran within the span from its
    // syringe's way into dispensing to the end of the time-out, which a stall
    // lengthens as much as the stroke. plans and timers watch the request
    // from before it on; stroke_ml is what the final stroke dosed.
    void expectFinalStrokeDosed(int slot, const CLogCapture& plans,
                                const OrxTest::CVolumeTimerWatch& timers, double stroke_ml,
                                double* rest_ml)
    {
        const std::string name = "DuoSyringe" + std::to_string(slot + 1);
        const std::string restPlanned = name + " RemainingVolume_ml: ";
        const std::string timerPlanned = name + ": VolumeStimer->start: ";
        double rest = -1.0;
        int interval_ms = -1;
        for (const std::string& message : plans.messages()) {
            if (message.compare(0, restPlanned.size(), restPlanned) == 0)
                rest = std::stod(message.substr(restPlanned.size()));
            if (message.compare(0, timerPlanned.size(), timerPlanned) == 0)
                interval_ms = std::stoi(message.substr(timerPlanned.size()));
        }
        ASSERT_GE(rest, 0.0) << "no final stroke of slot " << slot;
        ASSERT_GE(interval_ms, 0) << "no volume timer of slot " << slot;
        *rest_ml = rest;
        const double flow_ml_s = kFlow_ml_min / 60.0;
        EXPECT_NEAR(interval_ms, rest / flow_ml_s * 1000.0, 1.0);
        const std::vector<OrxTest::CVolumeTimeout> timeouts = timers.timeouts(slot);
        ASSERT_EQ(timeouts.size(), 1u) << "time-outs of the volume timer of slot " << slot;
        EXPECT_EQ(timeouts[0].armed_ms, interval_ms);
        const std::vector<OrxTest::CAxisCommand> moves = axes[slot]->commands();
        ASSERT_FALSE(moves.empty());
        // The final stroke is the last move of its syringe; the request ended
        // with it.
        const OrxTest::CAxisCommand& stroke = moves.back();
        EXPECT_EQ(stroke.kind, OrxTest::CAxisCommand::MOVE_TO_POSITION);
        const double planned_s = interval_ms / 1000.0;
        EXPECT_GE(stroke.ranSeconds, planned_s);
        EXPECT_LE(stroke.ranSeconds, timeouts[0].span_s);
        const double late_ml = flow_ml_s * (stroke.ranSeconds - planned_s);
        EXPECT_NEAR(stroke_ml, rest + late_ml, 1e-3)
            << "stroke of " << stroke.ranSeconds << " s for a timer of " << interval_ms << " ms";
    }

    // A volume that one stroke doses: the final stroke's rest is all of it.
    void expectVolumeDosed(double volume_ml, int slot, const CLogCapture& plans,
                           const OrxTest::CVolumeTimerWatch& timers)
    {
        double rest_ml = 0.0;
        expectFinalStrokeDosed(slot, plans, timers, pump->dosedVolume(), &rest_ml);
        EXPECT_NEAR(rest_ml, volume_ml, 1e-6);
    }

    void recordStrokes()
    {
        for (int slot = 0; slot < 2; ++slot)
            QObject::connect(
                pumpingState(slot), &Orx::CDuofluxPumpingState::dispensingFinished, pumpingState(slot),
                [this, slot](double dispensed, double dosed) {
                    strokes.add(slot, dispensed, dosed);
                },
                Qt::DirectConnection);
    }

    std::unique_ptr<CFakeAxis> axes[2];
    std::unique_ptr<Orx::CSyringePumpWithDrive> syringes[2];
    std::unique_ptr<CFakeValve> valves[2][2];
    std::unique_ptr<CDuofluxPump> pump;
    CStrokeRecord strokes;
};

TEST_F(DuofluxPumpTest, PumpInterfaceBasics)
{
    configure();
    EXPECT_EQ(CDuofluxPump::NameServer.lookup("DuoPump"), pump.get());
    EXPECT_EQ(Orx::IPumpInterface::NameServer.lookup("DuoPump"), pump.get());
    EXPECT_EQ(pump->device(), pump.get());
    EXPECT_EQ(pump->container(), nullptr);
    EXPECT_EQ(pump->getObjectDictionaryInterface(), nullptr);
    EXPECT_EQ(pump->maximumVolume(), std::numeric_limits<double>::max());
    EXPECT_NEAR(pump->maximumFlow(), 60.0 / 2.4, 1e-3);
    EXPECT_EQ(pump->controlMachine()->objectName(), QStringLiteral("DuoPump_StateMachine"));
    EXPECT_EQ(pump->syringePump(CDuofluxPump::SECOND_PUMP), syringes[1].get());
    EXPECT_EQ(pump->syringePump(static_cast<CDuofluxPump::ePumpId>(5)), syringes[1].get());
    EXPECT_EQ(Orx::IValve::NameServer.lookup("DuoPump_StateMachine_Valve1"),
              pump->duofluxValve(CDuofluxPump::FIRST_PUMP));
    EXPECT_EQ(Orx::IValve::NameServer.lookup("DuoPump_StateMachine_Valve2"),
              pump->duofluxValve(CDuofluxPump::SECOND_PUMP));

    CLogCapture log("ExceptionLogger");
    try {
        pump->setFlowProfile(1.0, 1.0);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Setting flow profile is not supported for continuous flow pump DuoPump");
    }
    try {
        pump->generateFlow(-1.0);
        FAIL() << "accepted";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Flow value -1 for syringe pump DuoPump out of range [0 - 25]");
    }
    // The flow is checked before the volume.
    try {
        pump->pumpVolume(-1.0, 30.0);
        FAIL() << "accepted";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Flow value 30 for syringe pump DuoPump out of range [0 - 25]");
    }
    try {
        pump->aspirate(0.5, 10.0);
        FAIL() << "accepted";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Invalid volume value -0.5 for syringe pump DuoPump");
    }
    EXPECT_EQ(log.count("Exception std::range_error thrown: Invalid volume value -0.5 for syringe "
                        "pump DuoPump"),
              1);
    EXPECT_EQ(pump->actualFlow(Orx::FLOW_TARGET), 0.0);
    EXPECT_EQ(pump->accumulatedVolume(), 0.0);
}

TEST_F(DuofluxPumpTest, DevicePropertiesAndTheirErrors)
{
    configure();
    // Without a configured cross flow the duration comes from the limits.
    EXPECT_DOUBLE_EQ(pump->deviceProperty(0), 0.2);
    pump->setDeviceProperty(0, 0.0);
    EXPECT_GT(pump->deviceProperty(0), 0.0);
    pump->setDeviceProperty(1, 0.5);
    EXPECT_EQ(pump->deviceProperty(1), 0.5);
    EXPECT_EQ(pump->deviceProperty(2), 0.0);
    EXPECT_DOUBLE_EQ(pump->deviceProperty(3), 600.0);  // 10 ml/s in ml/min
    EXPECT_DOUBLE_EQ(pump->deviceProperty(4), 300.0);
    pump->setDeviceProperty(4, 120.0);
    EXPECT_DOUBLE_EQ(pump->duofluxParameters().refillFlow().convertTo(kMl), 2.0);
    pump->setDeviceProperty(5, 7.0);
    EXPECT_EQ(pump->deviceProperty(5), 0.0);

    struct CCase
    {
        int id;
        bool write;
        int code;
        const char* text;
    };
    const CCase cases[] = {
        {-1, true, 95, "Unknown property -1 of device DuoPump"},
        {6, false, 95, "Unknown property 6 of device DuoPump"},
        {2, true, 522, "Device property 2 is a read-only property of device DuoPump"},
        {3, true, 522, "Device property 3 is a read-only property of device DuoPump"},
    };
    for (const CCase& c : cases) {
        CLogCapture log("ExceptionLogger");
        try {
            if (c.write)
                pump->setDeviceProperty(c.id, 1.0);
            else
                pump->deviceProperty(c.id);
            ADD_FAILURE() << "id " << c.id << " accepted";
        } catch (const Orx::CDeviceAccessException& e) {
            EXPECT_EQ(e.getErrorCode(), c.code);
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(log.count(std::string("Exception Orx::CDeviceAccessException thrown: ") + c.text), 1);
    }
}

TEST_F(DuofluxPumpTest, InitializationFillsTheFullerSyringe)
{
    configure();
    ASSERT_TRUE(initializeAndWait());
    // Slot 1 held more: it is filled to the level of a first stroke through
    // its aspirating valve positions; slot 0 is not touched.
    EXPECT_GT(syringes[1]->syringeFillLevel(), 0.6 + 0.1);
    EXPECT_NEAR(syringes[0]->syringeFillLevel(), 0.3, 1e-3);
    EXPECT_EQ(valves[1][0]->switches(), std::vector<int>({0}));
    EXPECT_EQ(valves[1][1]->switches(), std::vector<int>({1}));
    EXPECT_TRUE(valves[0][0]->switches().empty());
    EXPECT_FALSE(pump->isInitializing());
    EXPECT_FALSE(pump->isPumping());
}

TEST_F(DuofluxPumpTest, EqualLevelsLetTheSecondSyringeDispenseFirst)
{
    configure();
    setLevels(0.5, 0.5);
    ASSERT_TRUE(initializeAndWait());
    EXPECT_FALSE(axes[1]->commands().empty());
    EXPECT_TRUE(axes[0]->commands().empty());
}

TEST_F(DuofluxPumpTest, InitializationEndsAtOnceWhenTheLevelSuffices)
{
    configure();
    setLevels(0.2, 1.0);
    ASSERT_TRUE(initializeAndWait());
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(axes[i]->commands().empty());
        EXPECT_TRUE(valves[i][0]->switches().empty());
    }
    EXPECT_NEAR(syringes[1]->syringeFillLevel(), 1.0, 1e-3);
}

TEST_F(DuofluxPumpTest, GenerateFlowAlternatesStrokesAtTheSetFlow)
{
    configure();
    ASSERT_TRUE(initializeAndWait());
    recordStrokes();
    pump->generateFlow(kFlow_ml_min);
    // The target flow is the running request's: wait for the machine to run it.
    ASSERT_TRUE(waitFor([this] { return pump->controlMachine()->isPumping(); }, 10s));
    EXPECT_DOUBLE_EQ(pump->actualFlow(Orx::FLOW_TARGET), kFlow_ml_min);
    EXPECT_DOUBLE_EQ(pump->targetFlow(), kFlow_ml_min);

    // The fake drives have no ramps: outside the instants of a switch one
    // syringe runs at the set flow.
    std::vector<double> samples;
    ASSERT_TRUE(waitFor(
        [&] {
            samples.push_back(pump->actualFlow(Orx::FLOW_MEASURED));
            std::this_thread::sleep_for(20ms);
            return strokes.finishedSlots().size() >= 2;
        },
        30s));
    // The two syringes are read one after the other, so a sample taken
    // across a switch may count both or neither: only the median is exact.
    std::sort(samples.begin(), samples.end());
    EXPECT_NEAR(samples[samples.size() / 2], kFlow_ml_min, 0.05);
    EXPECT_GE(samples.front(), 0.0);

    const std::vector<int> finished = strokes.finishedSlots();
    EXPECT_EQ(finished[0], 1);
    EXPECT_EQ(finished[1], 0);
    for (double volume : strokes.volumes())
        EXPECT_GT(volume, 0.5);
    EXPECT_GT(pump->accumulatedVolume(), 1.0);

    pump->generateFlow(0.0);
    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 10s));
    ASSERT_TRUE(waitFor([this] { return !syringes[0]->isPumping() && !syringes[1]->isPumping(); }, 10s));
    EXPECT_TRUE(pump->isInitialized());
    EXPECT_EQ(pump->actualFlow(Orx::FLOW_TARGET), 0.0);
    EXPECT_EQ(pump->actualFlow(Orx::FLOW_MEASURED), 0.0);
}

TEST_F(DuofluxPumpTest, PumpVolumeEndsInIdleWithTheVolumeDosed)
{
    configure();
    ASSERT_TRUE(initializeAndWait());
    const double before = syringes[1]->syringeFillLevel();
    CLogCapture plans("DuoPumpLogger");
    OrxTest::CVolumeTimerWatch timers(*pump);
    pump->pumpVolume(0.3, kFlow_ml_min);
    ASSERT_TRUE(waitFor([this] { return pump->isPumping(); }, 10s));
    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 10s));
    EXPECT_TRUE(pump->isInitialized());
    expectVolumeDosed(0.3, 1, plans, timers);
    // One stroke of the second syringe dosed it all.
    EXPECT_NEAR(before - syringes[1]->syringeFillLevel(), pump->dosedVolume(), 1e-3);
    ASSERT_TRUE(waitFor([this] { return !syringes[0]->isPumping() && !syringes[1]->isPumping(); }, 10s));
}

// More than one syringe holds: the first stroke runs as a continuous one,
// the second doses the rest. The first syringe stands still from the moment
// the second sets out for its stroke until its own stroke has ended, so the
// rest is planned from all that the first stroke dosed: the two add up to
// the volume asked for.
TEST_F(DuofluxPumpTest, AVolumeLargerThanAStrokeIsDosedOverTwoStrokes)
{
    configure();
    ASSERT_TRUE(initializeAndWait());
    recordStrokes();
    Orx::CDuofluxControlQt* machine = pump->controlMachine();
    Orx::CDuofluxPumpingState* finalStroke = pumpingState(0);
    const QMetaObject::Connection handOver = QObject::connect(
        machine, &QtOrlix::CStateMachine::stateExited, machine,
        [this, finalStroke](QtOrlix::CStateEx* state) {
            if (state->parentState() == finalStroke &&
                state->objectName() == QStringLiteral("Waiting"))
                axes[1]->holdMotion(true);
        },
        Qt::DirectConnection);
    CLogCapture plans("DuoPumpLogger");
    OrxTest::CVolumeTimerWatch timers(*pump);
    pump->pumpVolume(1.5, kFlow_ml_min);
    ASSERT_TRUE(waitFor([this] { return pump->isPumping(); }, 10s));
    // Held, the first syringe ends its stroke where it stood and its refill
    // waits at its start until it is let go.
    ASSERT_TRUE(waitFor([this] { return !strokes.finishedSlots().empty(); }, 20s));
    axes[1]->holdMotion(false);
    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 20s));
    QObject::disconnect(handOver);
    ASSERT_EQ(strokes.finishedSlots(), std::vector<int>({1}));
    const double first_ml = strokes.dosedVolumes()[0];
    double rest_ml = 0.0;
    expectFinalStrokeDosed(0, plans, timers, pump->dosedVolume() - first_ml, &rest_ml);
    // The rest is logged to six digits.
    EXPECT_NEAR(first_ml + rest_ml, 1.5, 1e-5);
    EXPECT_GT(first_ml, 0.5);
    EXPECT_GE(pump->dosedVolume(), 1.5 - 1e-3);
    EXPECT_TRUE(syringes[0]->syringeFillLevel() < 0.5);
}

TEST_F(DuofluxPumpTest, ParametersAreRefusedWhilePumping)
{
    configure();
    ASSERT_TRUE(initializeAndWait());
    pump->generateFlow(kFlow_ml_min);
    ASSERT_TRUE(waitFor([this] { return pump->isPumping(); }, 10s));
    CLogCapture log("ExceptionLogger");
    const char* text = "Setting continuous flow parameters of device DuoPump_StateMachine is  not "
                       "permitted if pumping is active. Stop pump before you set parameters.";
    try {
        pump->setDuofluxParameters(CDuofluxParam());
        FAIL() << "accepted";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(e.getErrorCode(), 1);
        EXPECT_STREQ(e.what(), text);
    }
    EXPECT_EQ(log.count(std::string("Exception CDeviceAccessException thrown: ") + text), 1);
    EXPECT_THROW(pump->setDeviceProperty(5, 0.0), Orx::CDeviceAccessException);
    EXPECT_EQ(pump->syringePump(CDuofluxPump::FIRST_PUMP), syringes[0].get());
    pump->stopPumping();
    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 10s));
    // Idle: accepted, and the pump must be initialised again.
    pump->setDuofluxParameters(parameters());
    EXPECT_TRUE(waitFor([this] { return !pump->isInitialized(); }, 10s));
}

TEST_F(DuofluxPumpTest, ARequestBeforeAnyInitializationFails)
{
    configure();
    pump->connectToDevice();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                pump->generateFlow(kFlow_ml_min);
            else
                pump->pumpVolume(0.2, kFlow_ml_min);
            ADD_FAILURE() << "accepted";
        } catch (const Orx::CDeviceAccessException& e) {
            EXPECT_EQ(e.getErrorCode(), 1);
            EXPECT_STREQ(e.what(), "Continuous flow pump DuoPump is not initialized. Initialize it "
                                   "before pumping.");
        }
    }
    // Stopping is always allowed.
    EXPECT_NO_THROW(pump->generateFlow(0.0));
}

// The scenario that starts the initialisation and doses without waiting: the
// request is served once the initialisation ends.
TEST_F(DuofluxPumpTest, ARequestDuringInitializationIsServedAfterIt)
{
    configure();
    setLevels(0.1, 0.2);
    CLogCapture plans("DuoPumpLogger");
    OrxTest::CVolumeTimerWatch timers(*pump);
    pump->initialize();
    pump->pumpVolume(0.2, kFlow_ml_min);
    ASSERT_TRUE(waitFor([this] { return pump->isPumping(); }, 10s));
    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 10s));
    expectVolumeDosed(0.2, 1, plans, timers);
}

// Qt's machine deletes every event posted between start() and its queued
// start: the machine keeps them until it has started.
TEST_F(DuofluxPumpTest, AnInitializationPostedWhileTheMachineStartsIsKept)
{
    OrxTest::CQtWorker worker;
    auto* machine = new Orx::CDuofluxControlQt("DuoBareMachine");
    machine->setParameters(parameters());
    worker.adopt(machine);
    worker.run([machine] {
        machine->startRunning();
        machine->initialize();
    });
    EXPECT_TRUE(waitFor(
        [&] {
            bool initialized = false;
            worker.run([&] { initialized = machine->isInitialized(); });
            return initialized;
        },
        10s));
    worker.run([machine] {
        machine->shutDown();
        delete machine;
    });
}

// The client does not wait for the machine's thread: a thread that is late
// to start the machine still gets every request made meanwhile.
TEST_F(DuofluxPumpTest, RequestsMadeWhileTheMachineThreadIsLateAreServed)
{
    configure();
    OrxTest::CGate gate;
    // Queued before the thread runs, so it is the first thing the thread does.
    QMetaObject::invokeMethod(
        pump->controlMachine(), [&gate] { gate.pass(); }, Qt::QueuedConnection);
    CLogCapture plans("DuoPumpLogger");
    OrxTest::CVolumeTimerWatch timers(*pump);
    pump->initialize();
    ASSERT_TRUE(gate.waitForArrivals());
    pump->pumpVolume(0.1, kFlow_ml_min);
    gate.open();
    ASSERT_TRUE(waitFor([this] { return pump->isInitialized(); }, 10s));
    ASSERT_TRUE(waitFor([this] { return pump->isPumping(); }, 10s));
    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 10s));
    expectVolumeDosed(0.1, 1, plans, timers);
}

// A client that polls "while initializing" right after initialize() must
// not see the pump neither initializing nor initialized while the request
// still waits for the machine's thread.
TEST_F(DuofluxPumpTest, AnInitializationNotYetBegunCountsAsInitializing)
{
    configure();
    OrxTest::CGate gate;
    QMetaObject::invokeMethod(
        pump->controlMachine(), [&gate] { gate.pass(); }, Qt::QueuedConnection);
    pump->initialize();
    ASSERT_TRUE(gate.waitForArrivals());
    EXPECT_TRUE(pump->isInitializing());
    EXPECT_FALSE(pump->isInitialized());
    gate.open();
    ASSERT_TRUE(waitFor([this] { return pump->isInitialized(); }, 10s));
    EXPECT_FALSE(pump->isInitializing());
}

// A client that starts the initialisation, doses at once and polls
// isPumping() to learn of the end, as the scenario's does: the request counts
// as pumping from the call on, while it waits for the machine's thread and
// while the machine holds it during the initialisation, until it has run.
TEST_F(DuofluxPumpTest, AHeldRequestCountsAsPumpingUntilItHasRun)
{
    configure();
    OrxTest::CGate gate;
    holdMachineThread(gate);
    CLogCapture plans("DuoPumpLogger");
    OrxTest::CVolumeTimerWatch timers(*pump);
    pump->initialize();
    ASSERT_TRUE(gate.waitForArrivals());
    pump->pumpVolume(0.2, kFlow_ml_min);
    EXPECT_TRUE(pump->isPumping());
    EXPECT_FALSE(pump->controlMachine()->isPumping());
    // The request would run with parameters set now: refused as while pumping.
    EXPECT_THROW(pump->setDuofluxParameters(parameters()), Orx::CDeviceAccessException);
    gate.open();

    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 20s));
    EXPECT_TRUE(pump->isInitialized());
    expectVolumeDosed(0.2, 1, plans, timers);
}

// A request the pump accepted and the machine then drops: after a failed
// initialisation (held, or reaching the machine once it has failed) the
// client finds an error event of the pump on the environment's queue by the
// time isPumping() reads false, and an ERROR line is logged; a stop while
// the machine initialises drops the held request with a warning only.
TEST_F(DuofluxPumpTest, ARequestTheMachineCannotServeIsReported)
{
    enum class eHow
    {
        INITIALIZATION_FAILS_WHILE_HELD,
        SENT_AFTER_THE_INITIALIZATION_FAILED,
        INITIALIZATION_STOPPED_WHILE_HELD,
    };
    struct CCase
    {
        const char* name;
        eHow how;
        bool error;
        const char* logLine;
    };
    const CCase cases[] = {
        {"initialisation fails while the request is held", eHow::INITIALIZATION_FAILS_WHILE_HELD, true,
         "DuoPump_StateMachine: pumping request dropped: the initialization failed"},
        {"request reaches a machine whose initialisation failed",
         eHow::SENT_AFTER_THE_INITIALIZATION_FAILED, true,
         "DuoPump_StateMachine: pumping request dropped: the initialization failed"},
        {"initialisation stopped while the request is held", eHow::INITIALIZATION_STOPPED_WHILE_HELD, false,
         "DuoPump_StateMachine: pumping request dropped: the initialization did not complete"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        pump.reset();
        for (auto& syringe : syringes)
            syringe->stopPumping();
        setLevels(0.3, 0.6);
        pump = std::make_unique<CDuofluxPump>("DuoPump");
        configure();
        axes[0]->setFault(c.how != eHow::INITIALIZATION_STOPPED_WHILE_HELD);
        takeEvents();
        CLogCapture log("DuoPumpLogger");
        OrxTest::CGate gate;
        holdMachineThread(gate);
        pump->initialize();
        ASSERT_TRUE(gate.waitForArrivals());
        if (c.how == eHow::SENT_AFTER_THE_INITIALIZATION_FAILED) {
            gate.open();
            ASSERT_TRUE(waitFor([this] { return !pump->isInitializing(); }, 10s));
            ASSERT_FALSE(pump->isInitialized());
            // The pump refuses a request now; one sent before the failure
            // was known arrives like this.
            pump->controlMachine()->pumpVolume(CValueWithUnit(0.2, kMl), CValueWithUnit(0.4, kMl));
        } else {
            pump->pumpVolume(0.2, kFlow_ml_min);
            EXPECT_TRUE(pump->isPumping());
            if (c.how == eHow::INITIALIZATION_STOPPED_WHILE_HELD)
                pump->stopPumping();
            gate.open();
        }

        ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 10s));
        // Read at once: the event is queued before the request stops counting.
        const std::vector<std::shared_ptr<Orx::CEvent>> events = takeEvents();
        EXPECT_FALSE(pump->isInitialized());
        EXPECT_EQ(pump->dosedVolume(), 0.0);
        EXPECT_EQ(log.count(c.logLine), 1);
        const int level = c.error ? log4cplus::ERROR_LOG_LEVEL : log4cplus::WARN_LOG_LEVEL;
        const std::vector<OrxTest::CLogRecord> records = log.records();
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [&](const OrxTest::CLogRecord& record) {
                                    return record.message == c.logLine && record.level == level;
                                }),
                  1);
        if (!c.error) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        const auto* dropped = dynamic_cast<const Orx::CEmergencyEvent*>(events[0].get());
        ASSERT_NE(dropped, nullptr);
        EXPECT_EQ(dropped->senderDevice(), static_cast<Orx::IDeviceInterface*>(pump.get()));
        EXPECT_EQ(dropped->getType(), Orx::CEvent::EVENT_EMERGENCY);
        EXPECT_EQ(dropped->getLevel(), Orx::CEvent::SEVERITY_ERROR);
        EXPECT_EQ(dropped->toString(),
                  "Continuous flow pump DuoPump dropped its pumping request: the initialization failed.");
    }
}

// Orders that reach the machine in quick succession are served in the order
// given: the last flow asked for is the one that runs, and a stop given after
// a flow change stops the pump. They meet the machine either while it pumps
// at the test flow (its thread held until all are given), or as its
// initialisation ends, the first order having been held while it initialised.
enum class eOrder
{
    FLOW_12,
    FLOW_6,
    FLOW_0,
    STOP,
};

enum class eOrdersMeet
{
    THE_PUMPING_MACHINE,
    THE_END_OF_THE_INITIALIZATION,
};

struct COrdersCase
{
    const char* name;
    eOrdersMeet meet;
    std::vector<eOrder> orders;
    // 0: the pump ends stopped.
    double endFlow_ml_min;
};

void PrintTo(const COrdersCase& c, std::ostream* os)
{
    *os << c.name;
}

class DuofluxPumpOrdersTest : public DuofluxPumpTest,
                              public ::testing::WithParamInterface<COrdersCase>
{
protected:
    // A thread the runner holds is let go before the pump ends it, and the
    // runner goes once the machine's thread has ended.
    ~DuofluxPumpOrdersTest() override
    {
        if (runner)
            runner->letGo();
        pump.reset();
    }

    // Through the pump, as a client gives it.
    void give(eOrder order)
    {
        switch (order) {
        case eOrder::FLOW_12:
            pump->changeFlow(12.0);
            break;
        case eOrder::FLOW_6:
            pump->changeFlow(6.0);
            break;
        case eOrder::FLOW_0:
            pump->changeFlow(0.0);
            break;
        case eOrder::STOP:
            pump->stopPumping();
            break;
        }
    }

    std::unique_ptr<OrxTest::CMachineThreadRunner> runner;
    // Machine thread only.
    bool laterOrdersGiven = false;
};

TEST_P(DuofluxPumpOrdersTest, EndsOnTheLastOrderGiven)
{
    const COrdersCase& c = GetParam();
    configure();
    Orx::CDuofluxControlQt* machine = pump->controlMachine();
    runner = std::make_unique<OrxTest::CMachineThreadRunner>(machine->thread());
    auto gate = std::make_shared<OrxTest::CGate>();
    if (c.meet == eOrdersMeet::THE_END_OF_THE_INITIALIZATION) {
        // The syringe that dispenses first must be filled: Initializing lasts
        // until a do-activity finds it done, well after the first order,
        // which the machine holds. The later ones are given as the machine
        // leaves Initializing, before Initialized is entered, and reach it
        // ahead of Idle, which serves the held one: like orders on their way
        // when the initialisation ended. The pump takes them there too.
        setLevels(0.3, 0.6);
        QObject::connect(
            machine, &QtOrlix::CStateMachine::stateExited, machine,
            [&c, this](QtOrlix::CStateEx* state) {
                if (laterOrdersGiven || state->objectName() != QStringLiteral("Initializing"))
                    return;
                laterOrdersGiven = true;
                for (std::size_t i = 1; i < c.orders.size(); ++i)
                    give(c.orders[i]);
            },
            Qt::DirectConnection);
        runner->hold(gate);
        pump->initialize();
        ASSERT_TRUE(gate->waitForArrivals());
        give(c.orders.front());
        gate->open();
    } else {
        ASSERT_TRUE(initializeAndWait());
        pump->generateFlow(kFlow_ml_min);
        ASSERT_TRUE(waitFor([machine] { return machine->isPumping(); }, 10s));
        runner->hold(gate);
        ASSERT_TRUE(gate->waitForArrivals());
        for (eOrder order : c.orders)
            give(order);
        gate->open();
    }

    // Every order has run once no request is pending; what the machine posts
    // itself on the way is served before it returns to its loop.
    ASSERT_TRUE(waitFor([machine] { return !machine->isPumpingRequestPending(); }, 10s));
    ASSERT_TRUE(runner->roundTrip());
    if (c.endFlow_ml_min == 0.0) {
        EXPECT_FALSE(pump->isPumping());
        EXPECT_TRUE(pump->isInitialized());
        EXPECT_EQ(pump->actualFlow(Orx::FLOW_TARGET), 0.0);
        EXPECT_TRUE(
            waitFor([this] { return !syringes[0]->isPumping() && !syringes[1]->isPumping(); }, 10s));
    } else {
        EXPECT_TRUE(machine->isPumping());
        EXPECT_DOUBLE_EQ(pump->targetFlow(), c.endFlow_ml_min);
        EXPECT_DOUBLE_EQ(pump->actualFlow(Orx::FLOW_TARGET), c.endFlow_ml_min);
    }
}

INSTANTIATE_TEST_SUITE_P(
    QuickOrders, DuofluxPumpOrdersTest,
    ::testing::Values(
        COrdersCase{"FlowChangeThenStop",
                    eOrdersMeet::THE_PUMPING_MACHINE,
                    {eOrder::FLOW_12, eOrder::STOP},
                    0.0},
        COrdersCase{"FlowChangeThenFlowZero",
                    eOrdersMeet::THE_PUMPING_MACHINE,
                    {eOrder::FLOW_12, eOrder::FLOW_0},
                    0.0},
        COrdersCase{"TwoFlowChanges",
                    eOrdersMeet::THE_PUMPING_MACHINE,
                    {eOrder::FLOW_12, eOrder::FLOW_6},
                    6.0},
        COrdersCase{"TwoFlowChangesThenStop",
                    eOrdersMeet::THE_PUMPING_MACHINE,
                    {eOrder::FLOW_12, eOrder::FLOW_6, eOrder::STOP},
                    0.0},
        COrdersCase{"FlowChangeStopFlowChange",
                    eOrdersMeet::THE_PUMPING_MACHINE,
                    {eOrder::FLOW_12, eOrder::STOP, eOrder::FLOW_6},
                    6.0},
        COrdersCase{"HeldFlowThenStop",
                    eOrdersMeet::THE_END_OF_THE_INITIALIZATION,
                    {eOrder::FLOW_12, eOrder::STOP},
                    0.0},
        COrdersCase{"HeldFlowThenAnotherFlow",
                    eOrdersMeet::THE_END_OF_THE_INITIALIZATION,
                    {eOrder::FLOW_12, eOrder::FLOW_6},
                    6.0}),
    [](const ::testing::TestParamInfo<COrdersCase>& info) { return std::string(info.param.name); });

// A volume timer left running would stop the syringe that serves the next
// request (the dispensing one, resumed) after the old request's 0.75 s:
// stopping leaves Pumping. The stroke of the next request then runs until
// the syringe is down to its switch level.
TEST_F(DuofluxPumpTest, AVolumeTimerDoesNotOutliveItsRequest)
{
    configure();
    ASSERT_TRUE(initializeAndWait());
    recordStrokes();
    const double before = syringes[1]->syringeFillLevel();
    CLogCapture log("DuoPumpLogger");
    pump->pumpVolume(0.3, kFlow_ml_min);
    ASSERT_TRUE(waitFor([this] { return syringes[1]->isPumping(); }, 10s));
    pump->stopPumping();
    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 10s));
    // 1 only when this thread came to the stop after the timer had run out.
    const int timeouts = log.countContaining("Volume timer timed out");
    const std::size_t strokesBefore = strokes.finishedSlots().size();
    pump->generateFlow(kFlow_ml_min);
    ASSERT_TRUE(waitFor([&] { return strokes.finishedSlots().size() > strokesBefore; }, 20s));
    EXPECT_EQ(strokes.finishedSlots()[strokesBefore], 1);
    EXPECT_EQ(log.countContaining("Volume timer timed out"), timeouts);
    // The switch is planned a few hundredths of a millilitre before the
    // syringe is empty and never comes earlier; stopped by a timer at
    // 0.75 s, the stroke would have dispensed about 0.3 ml.
    EXPECT_GE(strokes.volumes()[strokesBefore], before - 0.1);
}

// A syringe that stops on its own before its pump switch timer fires (it ran
// empty while the machine's thread was late to switch it) ends its stroke
// and refills. The switch timer, when it comes, hands the flow over to the
// partner and leaves the refill and the phase of the next stroke alone: the
// next stroke of that syringe dispenses a full syringe.
TEST_F(DuofluxPumpTest, ASwitchTimerLaterThanItsStrokesEndLeavesTheRefillAlone)
{
    configure();
    ASSERT_TRUE(initializeAndWait());
    recordStrokes();
    CLogCapture log("DuoPumpLogger");
    pump->generateFlow(kFlow_ml_min);
    // The switch of the second syringe's first stroke is planned from its
    // fill level once it runs: emptied before that, it would be planned at
    // once and come while the partner still refills.
    ASSERT_TRUE(waitFor(
        [&] { return log.countContaining("DuoSyringe2: TimeToCrossFlowStart_s") == 1; }, 10s));
    // The second syringe runs empty long before its planned switch; its
    // refill then stands at its start until released, so that the switch
    // timer comes while it refills.
    axes[1]->holdMotion(true);
    axes[1]->setRawCounter(countsForLevel(0.0));
    ASSERT_TRUE(waitFor(
        [this] { return strokes.finishedSlots().size() == 1 && syringes[1]->isPumping(); }, 10s));
    const int stops = axes[1]->stopCount();
    const std::string switched = "DuoSyringe2: d->PumpSwitchTimer.timeout()";
    ASSERT_TRUE(waitFor([&] { return log.count(switched) == 1; }, 20s));
    // The partner takes over; the refill goes on in the refilling phase.
    EXPECT_TRUE(waitFor([this] { return syringes[0]->isPumping(); }, 10s));
    EXPECT_EQ(axes[1]->stopCount(), stops);
    EXPECT_TRUE(syringes[1]->isPumping());
    EXPECT_EQ(pumpingState(1)->dispenseState(), 0);
    axes[1]->holdMotion(false);

    ASSERT_TRUE(waitFor([this] { return strokes.finishedSlots().size() >= 3; }, 30s));
    EXPECT_EQ(strokes.finishedSlots(), std::vector<int>({1, 0, 1}));
    EXPECT_GT(strokes.volumes()[2], 0.5);
    pump->stopPumping();
    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 10s));
}

TEST_F(DuofluxPumpTest, StateTextsReachADirectReceiver)
{
    configure();
    std::mutex mutex;
    std::vector<std::string> texts;
    QObject::connect(
        pump.get(), &CDuofluxPump::stateChangedInfo, pump.get(),
        [&](const QString& text) {
            std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(text.toStdString());
        },
        Qt::DirectConnection);
    ASSERT_TRUE(initializeAndWait());
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count(texts.begin(), texts.end(), "Idle") > 0;
    }));
    // The receiver and its record go with this test: end the pump first.
    pump.reset();
    EXPECT_EQ(texts.front(), "Not Initialized");
    EXPECT_GT(std::count(texts.begin(), texts.end(), "Initializing"), 0);
    EXPECT_GT(std::count(texts.begin(), texts.end(), "Initialized"), 0);
}

TEST_F(DuofluxPumpTest, RestartsAfterDisconnect)
{
    configure();
    pump->connectToDevice();
    pump->connectToDevice();
    ASSERT_TRUE(initializeAndWait());
    CLogCapture deviceLog("OrxDeviceLogger");
    pump->disconnectFromDevice();
    // The disconnect waits 200 ms at most for the machine's thread, which a
    // stall of this process can outlast: it says so, and the machine then
    // ends a moment later.
    if (deviceLog.countContaining("the state machine thread did not end within 200 ms") == 0) {
        EXPECT_FALSE(pump->isInitialized());
        EXPECT_FALSE(pump->controlMachine()->isRunning());
    }
    EXPECT_TRUE(waitFor(
        [this] { return !pump->isInitialized() && !pump->controlMachine()->isRunning(); }, 10s));
    ASSERT_TRUE(initializeAndWait());
    CLogCapture plans("DuoPumpLogger");
    OrxTest::CVolumeTimerWatch timers(*pump);
    pump->pumpVolume(0.1, kFlow_ml_min);
    ASSERT_TRUE(waitFor([this] { return pump->isPumping(); }, 10s));
    ASSERT_TRUE(waitFor([this] { return !pump->isPumping(); }, 10s));
    expectVolumeDosed(0.1, 1, plans, timers);
}

TEST_F(DuofluxPumpTest, DestructionWhileRunningEndsTheThread)
{
    configure();
    ASSERT_TRUE(initializeAndWait());
    pump->generateFlow(kFlow_ml_min);
    ASSERT_TRUE(waitFor([this] { return pump->controlMachine()->isPumping(); }, 10s));
    pump.reset();
    EXPECT_THROW(Orx::IPumpInterface::NameServer.lookup("DuoPump"), Orx::CConfigurationException);
    // The name can be taken again.
    pump = std::make_unique<CDuofluxPump>("DuoPump");
}

// Exceptions of state actions stay in the machine's thread: logged and
// routed to the error handling, the machine goes on.
TEST_F(DuofluxPumpTest, ExceptionsOfStateActionsAreRoutedToTheMachine)
{
    struct CRefusingValve : CFakeValve
    {
        using CFakeValve::CFakeValve;
        void switchToPosition(int) override { throw std::runtime_error("valve refused"); }
    } refusing("DuoRefusingValve");
    CDuofluxParam p = parameters();
    stValveConfig config;
    config.setValve(&refusing, 0, 1, 0);
    p.setValveConfig(1, 0, config);
    pump->setDuofluxParameters(p);
    CLogCapture log("DuoPumpLogger");
    pump->initialize();
    ASSERT_TRUE(waitFor([&] { return log.countContaining("valve refused") > 0; }, 10s));
    ASSERT_TRUE(waitFor([this] { return pump->isInitialized(); }, 10s));
    pump.reset();
}

TEST_F(DuofluxPumpTest, AnEmptySlotFailsRequestsAndAnswersQueriesSafely)
{
    CDuofluxParam p;
    p.setPump(0, syringes[0].get());
    pump->setDuofluxParameters(p);
    EXPECT_EQ(pump->maximumFlow(), 0.0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            if (attempt == 0)
                pump->generateFlow(0.0 + 1e-9);
            else if (attempt == 1)
                pump->pumpVolume(0.1, 0.0);
            else
                pump->initialize();
            ADD_FAILURE() << "accepted";
        } catch (const std::range_error&) {
            // The zero maximum refuses the flow first.
            EXPECT_NE(attempt, 2);
        } catch (const Orx::CDeviceAccessException& e) {
            EXPECT_EQ(e.getErrorCode(), 1);
            EXPECT_STREQ(e.what(), "Continuous flow pump DuoPump has no syringe pump 2.");
        }
    }
    EXPECT_FALSE(pump->isEnabled());
    EXPECT_FALSE(pump->isInFaultState());
    EXPECT_EQ(pump->summedPumpsFlow(), 0.0);
    EXPECT_EQ(pump->syringePump(CDuofluxPump::SECOND_PUMP), nullptr);
    EXPECT_NE(pump->duofluxValve(static_cast<CDuofluxPump::ePumpId>(7)), nullptr);
    pump->enable();
    pump->clearFault();
    EXPECT_EQ(pump->readLastDevErr(), 0u);

    CDuofluxPump bare("DuoPumpBare");
    EXPECT_EQ(bare.getBus(), nullptr);
    EXPECT_EQ(bare.getDevErrMsg(3), "unknown error");
    EXPECT_FALSE(bare.isEnabled());
    EXPECT_EQ(bare.actualFlow(Orx::FLOW_MEASURED), 0.0);
    EXPECT_THROW(bare.initialize(), Orx::CDeviceAccessException);
}

TEST_F(DuofluxPumpTest, SetPropertiesReadsThePumpsAndTheirValves)
{
    boost::property_tree::ptree entry;
    entry.put("<xmlattr>.Name", "DuoPump");
    entry.put("Pump1.<xmlattr>.Device", "DuoSyringe1");
    entry.put("Pump1.Valve1.<xmlattr>.Device", "DuoValve11");
    entry.put("Pump1.Valve1.<xmlattr>.DispensingPos", 1);
    entry.put("Pump1.Valve1.<xmlattr>.ClosedPos", 0);
    entry.put("Pump2.<xmlattr>.Device", "DuoSyringe2");
    entry.put("Pump2.Valve2.<xmlattr>.Device", "DuoValve22");
    entry.put("Pump2.Valve2.<xmlattr>.AspiratingPos", "x");
    pump->setProperties(entry);
    const CDuofluxParam p = pump->duofluxParameters();
    EXPECT_EQ(p.pumpForIndex(0), syringes[0].get());
    EXPECT_EQ(p.pumpForIndex(1), syringes[1].get());
    const stValveConfig& first = p.pumpConfigForIndex(0).valveConfig[0];
    EXPECT_EQ(first.valve, valves[0][0].get());
    EXPECT_EQ(first.positionIndices[0], -1);
    EXPECT_EQ(first.positionIndices[1], 1);
    EXPECT_EQ(first.positionIndices[2], 0);
    EXPECT_EQ(p.pumpConfigForIndex(0).valveConfig[1].valve, nullptr);
    EXPECT_EQ(p.pumpConfigForIndex(1).valveConfig[1].valve, valves[1][1].get());
    EXPECT_EQ(p.pumpConfigForIndex(1).valveConfig[1].positionIndices[0], -1);

    // Errors leave the parameters as they were.
    boost::property_tree::ptree missing = entry;
    missing.erase("Pump2");
    EXPECT_THROW(pump->setProperties(missing), boost::property_tree::ptree_bad_path);
    boost::property_tree::ptree unknown = entry;
    unknown.put("Pump2.<xmlattr>.Device", "NoSuchPump");
    EXPECT_THROW(pump->setProperties(unknown), Orx::CConfigurationException);

    CDuofluxPump other("DuoPumpOther");
    boost::property_tree::ptree notSyringe = entry;
    notSyringe.put("Pump2.<xmlattr>.Device", "DuoPump");
    CLogCapture log("ExceptionLogger");
    try {
        other.setProperties(notSyringe);
        FAIL() << "accepted";
    } catch (const Orx::CConfigurationException& e) {
        EXPECT_STREQ(e.what(), "DuoPumpOther caused exception: Pump DuoPump is not a syringe pump");
    }
    EXPECT_EQ(log.count("Exception CConfigurationException thrown: DuoPumpOther caused exception: "
                        "Pump DuoPump is not a syringe pump"),
              1);
    EXPECT_EQ(other.duofluxParameters().pumpForIndex(0), nullptr);

    Orx::CDuofluxPumpFactory factory;
    EXPECT_EQ(factory.getTypeName(), "Orx::CDuofluxPump");
    boost::property_tree::ptree named;
    named.put("<xmlattr>.Name", "DuoPumpMade");
    std::unique_ptr<Orx::IDeviceInterface> made(factory.createObject(named));
    EXPECT_NE(dynamic_cast<CDuofluxPump*>(made.get()), nullptr);
}

} // namespace
