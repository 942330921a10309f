// Continuous-flow pumps built through the pump C API from two syringe pumps
// of a configuration: their names and numbers, their valves, their
// initialisation and their end with the configuration; a dosing order given
// while the configured one initialises.
#include "tests/orlix/c_api/pump/PumpApiTestSupport.h"
#include "tests/orlix/c_api/CreatorsBesideReader.h"

#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/DuofluxControlQt.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/pump/DuofluxPump.h"
#include "orlix/device/pump/ISyringePumpInterface.h"
#include "orlix/device/valve/IValve.h"
#include "orlix/driver/sim/Axis/SimAxis.h"
#include "tests/support/Gate.h"
#include "tests/support/MachineThreadRunner.h"
#include "tests/support/VolumeTimerWatch.h"
#include "tests/support/WaitFor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace OrxTest {
namespace {

using namespace std::chrono_literals;

class DuofluxTest : public CPumpApiTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_continuous_flow")));
        first = pumpNamed("Syringe1");
        second = pumpNamed("Syringe2");
    }

    // A thread the runner holds is let go before the close ends it, and the
    // runner goes once the close has ended the machines' threads.
    void TearDown() override
    {
        if (runner)
            runner->letGo();
        CPumpApiTest::TearDown();
        runner.reset();
    }

    static std::string nameOf(dev_hdl pump)
    {
        char name[32] = {};
        EXPECT_EQ(OXP_GetPumpName(pump, name, sizeof name - 1), 0);
        return name;
    }

    static Orx::CDuofluxPump* duofluxOf(dev_hdl pump)
    {
        return dynamic_cast<Orx::CDuofluxPump*>(partOfHandle<Orx::IPumpInterface>(pump));
    }

    static dev_hdl valveNamed(const char* name)
    {
        return handleOf(Orx::IValve::NameServer.lookup(name));
    }

    // The configured continuous-flow pump with a refill flow of 60 ml/min and
    // a cross flow of 1 s (at most 15 ml/min), its syringes holding 0.1 and
    // 0.2 ml: its initialisation fills the second before it ends.
    dev_hdl preparedContinuousPump()
    {
        const dev_hdl pump = pumpNamed("ContinuousPump");
        EXPECT_EQ(OXB_SetDeviceProperty(pump, 4, 60.0), 0) << lastError();
        EXPECT_EQ(OXB_SetDeviceProperty(pump, 0, 1.0), 0) << lastError();
        // 1000 counts a millimetre, 0.1 ml a millimetre, full at 0.
        EXPECT_EQ(OXP_RestoreDrivePosCnt(first, 9000), 0) << lastError();
        EXPECT_EQ(OXP_RestoreDrivePosCnt(second, 8000), 0) << lastError();
        return pump;
    }

    // The events of the queue that the named device raised, by OXB_ReadEventEx.
    struct SEvent
    {
        int32_t id;
        int32_t data;
        std::string text;
    };
    static std::vector<SEvent> takeEventsOf(const std::string& deviceName)
    {
        std::vector<SEvent> events;
        int32_t id = 0;
        dev_hdl device = 0;
        int32_t data = 0;
        int32_t reserved = 0;
        char text[256] = {};
        while (OXB_ReadEventEx(&id, &device, &data, &reserved, text, sizeof text - 1) == 0) {
            char name[64] = {};
            if (device != 0 && OXB_GetDevName(device, name, sizeof name - 1) == 0 && deviceName == name)
                events.push_back({id, data, text});
        }
        return events;
    }

    dev_hdl first = 0;
    dev_hdl second = 0;
    std::unique_ptr<CMachineThreadRunner> runner;
};

TEST_F(DuofluxTest, CreatedPumpsAreNumberedAndCountAmongThePumps)
{
    const long pumps = OXP_GetNoOfPumps();
    dev_hdl created = 0;
    ASSERT_EQ(OXP_CreateDuofluxPump(first, second, &created), 0) << lastError();
    EXPECT_EQ(nameOf(created), "DuofluxPump0");
    EXPECT_EQ(OXP_GetNoOfPumps(), pumps + 1);
    EXPECT_EQ(pumpNamed("DuofluxPump0"), created);
    EXPECT_TRUE(Orx::CEnvironment::getInstance()->deviceRegistry().exists("DuofluxPump0"));

    dev_hdl slot = 0;
    ASSERT_EQ(OXP_GetDuofluxSyringePump(created, 0, &slot), 0);
    EXPECT_EQ(slot, first);
    ASSERT_EQ(OXP_GetDuofluxSyringePump(created, 1, &slot), 0);
    EXPECT_EQ(slot, second);

    // The same syringe pump may serve twice.
    dev_hdl next = 0;
    ASSERT_EQ(OXP_CreateDuofluxPump(second, second, &next), 0) << lastError();
    EXPECT_EQ(nameOf(next), "DuofluxPump1");
    EXPECT_EQ(OXP_GetNoOfPumps(), pumps + 2);
}

TEST_F(DuofluxTest, TwoCreatorsBesideAReaderGetPumpsOfTheirOwn)
{
    constexpr int kPerCreator = 10;
    const long pumps = OXP_GetNoOfPumps();
    const CCreations creations = createBesideReader(
        kPerCreator,
        [this](dev_hdl* pump) { return OXP_CreateDuofluxPump(first, second, pump); },
        [this, pumps]() -> std::string {
            const long count = OXP_GetNoOfPumps();
            if (count < pumps || count > pumps + 2 * kPerCreator)
                return "count " + std::to_string(count);
            dev_hdl found = 0;
            if (OXP_GetPumpHandle(static_cast<uint8_t>(count - 1), &found) != 0 || found == 0)
                return "no pump at " + std::to_string(count - 1);
            if (OXP_LookupPumpByName("Syringe1", &found) != 0 || found != first)
                return "Syringe1 not found";
            // Every pump that can be found answers, a new one among them.
            for (long index = 0; index < count; ++index) {
                if (OXP_GetPumpHandle(static_cast<uint8_t>(index), &found) != 0)
                    return "no pump at " + std::to_string(index);
                char name[32] = {};
                const long pumping = OXP_IsPumping(found);
                if (OXP_GetPumpName(found, name, sizeof name - 1) != 0 || (pumping != 0 && pumping != 1))
                    return "pump at " + std::to_string(index) + ": " + std::to_string(pumping);
            }
            return "";
        });
    expectObjectsOfTheirOwn(creations, kPerCreator, nameOf, pumpNamed);
    EXPECT_EQ(OXP_GetNoOfPumps(), pumps + 2 * kPerCreator);
}

TEST_F(DuofluxTest, OnlySyringePumpsMakeOneAndQuietly)
{
    OXB_SetLastErrorString("before");
    dev_hdl created = 7;
    const dev_hdl configured = pumpNamed("ContinuousPump");
    const dev_hdl drive = handleOf(Orx::IAxisInterface::NameServer.lookup("SyringeDrive1"));
    for (dev_hdl other : {configured, drive, dev_hdl{0}}) {
        EXPECT_EQ(OXP_CreateDuofluxPump(first, other, &created), -22);
        EXPECT_EQ(OXP_CreateDuofluxPump(other, first, &created), -22);
    }
    EXPECT_EQ(created, 7);
    EXPECT_EQ(lastError(), "before");
    EXPECT_FALSE(Orx::CDuofluxPump::NameServer.isRegistered("DuofluxPump0"));
}

TEST_F(DuofluxTest, ValvesAreBoundWithTheirPositions)
{
    dev_hdl created = 0;
    ASSERT_EQ(OXP_CreateDuofluxPump(first, second, &created), 0) << lastError();
    ASSERT_EQ(OXP_ConfigureDuofluxValve(created, 0, 0, valveNamed("SyringeValve1"), 1, 0, -1), 0)
        << lastError();
    ASSERT_EQ(OXP_ConfigureDuofluxValve(created, 1, 1, valveNamed("SyringeValve2"), 0, 1, 0), 0);

    const Orx::CDuofluxParam parameters = duofluxOf(created)->duofluxParameters();
    const Orx::stValveConfig& inlet = parameters.pumpConfigForIndex(0).valveConfig[0];
    EXPECT_EQ(inlet.valve, Orx::IValve::NameServer.lookup("SyringeValve1"));
    EXPECT_EQ(inlet.positionIndices[Orx::Duoflux::ASPIRATING_POSITION], 1);
    EXPECT_EQ(inlet.positionIndices[Orx::Duoflux::DISPENSING_POSITION], 0);
    EXPECT_EQ(inlet.positionIndices[Orx::Duoflux::CLOSED_POSITION], -1);
    const Orx::stValveConfig& outlet = parameters.pumpConfigForIndex(1).valveConfig[1];
    EXPECT_EQ(outlet.valve, Orx::IValve::NameServer.lookup("SyringeValve2"));
    EXPECT_EQ(outlet.positionIndices[Orx::Duoflux::DISPENSING_POSITION], 1);
    // The pumps stay where they were put.
    EXPECT_EQ(parameters.pumpForIndex(0), partOfHandle<Orx::ISyringePumpInterface>(first));
}

TEST_F(DuofluxTest, CreatedPumpInitialises)
{
    dev_hdl created = 0;
    ASSERT_EQ(OXP_CreateDuofluxPump(first, second, &created), 0) << lastError();
    ASSERT_EQ(OXP_ConfigureDuofluxValve(created, 0, 0, valveNamed("SyringeValve1"), 0, 1, 0), 0);
    ASSERT_EQ(OXP_ConfigureDuofluxValve(created, 1, 0, valveNamed("SyringeValve2"), 0, 1, 0), 0);
    // Refill flow (ml/min) and cross-flow duration (s) through the bus C API.
    ASSERT_EQ(OXB_SetDeviceProperty(created, 4, 60.0), 0) << lastError();
    ASSERT_EQ(OXB_SetDeviceProperty(created, 0, 1.0), 0) << lastError();

    EXPECT_EQ(OXP_IsDuofluxInitialized(created), 0);
    ASSERT_EQ(OXP_InitializeDuoflux(created), 0) << lastError();
    ASSERT_TRUE(waitFor([&] { return OXP_IsDuofluxInitialized(created) == 1; }, 30000ms));
    EXPECT_EQ(OXP_IsDuofluxInitializing(created), 0);
}

TEST_F(DuofluxTest, NumbersStartAgainInTheNextConfiguration)
{
    const long pumps = OXP_GetNoOfPumps();
    dev_hdl created = 0;
    ASSERT_EQ(OXP_CreateDuofluxPump(first, second, &created), 0) << lastError();

    ASSERT_EQ(OXB_Close(), 0);
    ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_continuous_flow"), false));
    dev_hdl gone = 7;
    EXPECT_EQ(OXP_LookupPumpByName("DuofluxPump0", &gone), -19);
    EXPECT_EQ(OXP_GetNoOfPumps(), pumps);

    ASSERT_EQ(OXP_CreateDuofluxPump(pumpNamed("Syringe1"), pumpNamed("Syringe2"), &created), 0);
    EXPECT_EQ(nameOf(created), "DuofluxPump0");
}

TEST_F(DuofluxTest, WrongPumpsAndValvesAreRefused)
{
    dev_hdl created = 0;
    ASSERT_EQ(OXP_CreateDuofluxPump(first, second, &created), 0) << lastError();
    const dev_hdl valve = valveNamed("SyringeValve1");
    const dev_hdl drive = handleOf(Orx::IAxisInterface::NameServer.lookup("SyringeDrive1"));

    // Silent refusals: slot, valve index, positions at or beyond the count.
    OXB_SetLastErrorString("before");
    EXPECT_EQ(OXP_ConfigureDuofluxValve(created, 2, 0, valve, 0, 1, -1), -22);
    EXPECT_EQ(OXP_ConfigureDuofluxValve(created, 0, 2, valve, 0, 1, -1), -22);
    EXPECT_EQ(OXP_ConfigureDuofluxValve(created, 0, 0, valve, 2, 1, -1), -22);
    EXPECT_EQ(OXP_ConfigureDuofluxValve(created, 0, 0, valve, 0, 2, -1), -22);
    EXPECT_EQ(OXP_ConfigureDuofluxValve(created, 0, 0, valve, 0, 1, 2), -22);
    dev_hdl slot = 7;
    EXPECT_EQ(OXP_GetDuofluxSyringePump(created, 2, &slot), -22);
    EXPECT_EQ(OXP_GetDuofluxSyringePump(0, 2, &slot), -22);
    EXPECT_EQ(slot, 7);
    EXPECT_EQ(lastError(), "before");
    EXPECT_EQ(duofluxOf(created)->duofluxParameters().pumpConfigForIndex(0).valveConfig[0].valve,
              nullptr);

    for (dev_hdl notValve : {dev_hdl{0}, drive, first}) {
        EXPECT_EQ(OXP_ConfigureDuofluxValve(created, 0, 0, notValve, 0, 1, -1), -22);
        EXPECT_EQ(lastError(), "The given device handle is not a valve handle.");
    }
    EXPECT_EQ(OXP_IsDuofluxInitialized(first), -22);
    EXPECT_EQ(lastError(), "The given device handle is not continuous flow pump handle.");
    EXPECT_EQ(OXP_ConfigureDuofluxValve(first, 0, 0, valve, 0, 1, -1), -22);
    EXPECT_EQ(lastError(), "The given device handle is not continuous flow pump handle.");
    EXPECT_EQ(OXP_GetDuofluxSyringePump(0, 0, &slot), -22);
    EXPECT_EQ(lastError(), "The given device handle is not a pump handle.");
}

// A client that starts the initialisation, doses at once and polls
// OXP_IsPumping to learn of the end: the order is held until the
// initialisation ends and reads as pumping from the call on, until it has
// run.
TEST_F(DuofluxTest, AnOrderGivenWhileInitialisingIsPumpingUntilItHasRun)
{
    const dev_hdl pump = preparedContinuousPump();
    Orx::CDuofluxPump* duoflux = duofluxOf(pump);
    ASSERT_NE(duoflux, nullptr);
    CVolumeTimerWatch timers(*duoflux);
    ASSERT_EQ(OXP_InitializeDuoflux(pump), 0) << lastError();
    ASSERT_EQ(OXP_PumpVolume(pump, 0.4, 12.0), 0) << lastError();
    EXPECT_EQ(OXP_IsPumping(pump), 1);

    ASSERT_TRUE(waitFor([&] { return OXP_IsPumping(pump) != 1; }, 60000ms));
    EXPECT_EQ(OXP_IsPumping(pump), 0);
    EXPECT_EQ(OXP_IsDuofluxInitialized(pump), 1);
    double dosed = 0.0;
    ASSERT_EQ(OXP_GetDosedVolume(pump, &dosed), 0);
    // The simulated drives move in whole seconds of the wall clock, 0.2 ml a
    // second at this flow, so a stroke stopped on time doses the 0.4 ml or
    // one step more. The volume timer, armed for the 2 s, stops it; when
    // the machine's thread is late, the time-out shows by how much, and the
    // stroke doses what flowed meanwhile too.
    const std::vector<CVolumeTimeout> timeouts = timers.timeouts(1);
    EXPECT_EQ(timeouts.size(), 1u) << "time-outs of the second syringe's volume timer";
    double late_s = 0.0;
    if (!timeouts.empty()) {
        EXPECT_EQ(timeouts[0].armed_ms, 2000);
        late_s = std::max(0.0, timeouts[0].span_s - 2.0);
    }
    EXPECT_GE(dosed, 0.4 - 0.01);
    EXPECT_LE(dosed, 0.4 + 0.2 * (late_s + 1.0) + 0.01) << "stopped " << late_s << " s late";
    // Stopped by its time-out, the stroke stands from then on. One that went
    // on would run the syringe down to its end, which here is just the one
    // step more that the bound above allows.
    if (!timeouts.empty()) {
        Orx::ISyringePumpInterface* syringe = partOfHandle<Orx::ISyringePumpInterface>(second);
        ASSERT_NE(syringe, nullptr);
        EXPECT_DOUBLE_EQ(syringe->syringeFillLevel(), timeouts[0].fillLevel)
            << "the stroke went on after its volume timer";
    }
}

// The initialisation fails (a drive in fault): the held order is dropped, and
// the client finds the pump's error event on the queue once OXP_IsPumping
// reads 0.
TEST_F(DuofluxTest, AnOrderDroppedByAFailedInitialisationIsAnEvent)
{
    const dev_hdl pump = preparedContinuousPump();
    auto* drive = dynamic_cast<Orx::CSimAxis*>(Orx::IAxisInterface::NameServer.lookup("SyringeDrive1"));
    ASSERT_NE(drive, nullptr);
    drive->setToFaultState();
    takeEventsOf("ContinuousPump");
    // The machine's thread is held until the order is given, so that the
    // initialisation cannot fail before it: the order would be refused.
    Orx::CDuofluxPump* duoflux = duofluxOf(pump);
    ASSERT_NE(duoflux, nullptr);
    runner = std::make_unique<CMachineThreadRunner>(duoflux->controlMachine()->thread());
    auto gate = std::make_shared<CGate>();
    runner->hold(gate);
    ASSERT_EQ(OXP_InitializeDuoflux(pump), 0) << lastError();
    const long ordered = OXP_PumpVolume(pump, 0.4, 12.0);
    gate->open();
    ASSERT_EQ(ordered, 0) << lastError();

    ASSERT_TRUE(waitFor([&] { return OXP_IsPumping(pump) != 1; }, 60000ms));
    const std::vector<SEvent> events = takeEventsOf("ContinuousPump");
    EXPECT_EQ(OXP_IsPumping(pump), 0);
    EXPECT_EQ(OXP_IsDuofluxInitialized(pump), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 5);
    // The device error of the drive in fault.
    EXPECT_EQ(events[0].data, 1);
    EXPECT_EQ(events[0].text,
              "Continuous flow pump ContinuousPump dropped its pumping request: the initialization failed.");
}

// Twice the maximum flow, in a dosing and in a flow order, is the range code
// with the pump's own text, for each kind of pump of the configuration, and
// starts nothing.
TEST_F(DuofluxTest, AFlowBeyondTheMaximumIsOutOfRangeForEveryKindOfPump)
{
    const dev_hdl continuous = preparedContinuousPump();
    const auto number = [](double value) {
        std::ostringstream text;
        text << value;
        return text.str();
    };
    const double minimum = duofluxOf(continuous)->minimumFlow();
    struct CKind
    {
        const char* name;
        dev_hdl pump;
        std::function<std::string(double flow, double maximum)> dosingText;
        std::function<std::string(double flow, double maximum)> flowText;
    };
    const auto syringeText = [&](double flow, double maximum) {
        return "Flow of pump Syringe1 out of range. Value " + number(flow) + " - range [0..."
               + number(maximum) + "]";
    };
    const CKind kinds[] = {
        {"syringe pump", first, syringeText, syringeText},
        {"continuous-flow pump", continuous,
         [&](double flow, double maximum) {
             return "Flow value " + number(flow) + " for syringe pump ContinuousPump out of range ["
                    + number(minimum) + " - " + number(maximum) + "]";
         },
         [&](double flow, double maximum) {
             return "Flow value " + number(flow)
                    + " for syringe pump ContinuousPump out of range [0 - " + number(maximum) + "]";
         }},
    };
    for (const CKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        double maximum = 0;
        ASSERT_EQ(OXP_GetFlowRateMax(kind.pump, &maximum), 0) << lastError();
        ASSERT_GT(maximum, 0.0);
        const double flow = 2 * maximum;

        OXB_SetLastErrorString("before");
        EXPECT_EQ(OXP_PumpVolume(kind.pump, 0.1, flow), -513);
        EXPECT_EQ(lastError(), kind.dosingText(flow, maximum));
        EXPECT_EQ(OXP_IsPumping(kind.pump), 0);

        OXB_SetLastErrorString("before");
        EXPECT_EQ(OXP_GenerateFlow(kind.pump, flow), -513);
        EXPECT_EQ(lastError(), kind.flowText(flow, maximum));
        EXPECT_EQ(OXP_IsPumping(kind.pump), 0);
    }
}

using DuofluxNameClashTest = CPumpApiTest;

TEST_F(DuofluxNameClashTest, NameTakenByAnotherDeviceMakesNoPump)
{
    CTempDir dir;
    ASSERT_NO_FATAL_FAILURE(open(writeConfiguration(
        dir, "Clash",
        simAxisXml("DuofluxPump0") + simAxisXml("D1") + simAxisXml("D2")
            + syringePumpXml("S1", "D1") + syringePumpXml("S2", "D2"))));
    const long pumps = OXP_GetNoOfPumps();
    dev_hdl created = 7;
    EXPECT_EQ(OXP_CreateDuofluxPump(pumpNamed("S1"), pumpNamed("S2"), &created), -515);
    EXPECT_EQ(lastError(), "The continuous flow pump DuofluxPump0 cannot be created: the "
                           "configuration already has a device named DuofluxPump0.");
    EXPECT_EQ(created, 7);
    EXPECT_EQ(OXP_GetNoOfPumps(), pumps);
    EXPECT_FALSE(Orx::CDuofluxPump::NameServer.isRegistered("DuofluxPump0"));
    // The axis that holds the name is untouched.
    EXPECT_NE(Orx::IAxisInterface::NameServer.lookup("DuofluxPump0"), nullptr);
}

} // namespace
} // namespace OrxTest
