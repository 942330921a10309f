// A configuration folder of a continuous-flow pump on two syringe pumps with
// simulated axes and valves on simulated outputs, opened as a client would;
// the pump then initialises and doses. The simulated axes move in whole
// seconds, so the checks are coarse.
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/pump/DuofluxPump.h"
#include "orlix/device/pump/SyringePumpWithDrive.h"
#include "orlix/device/valve/IValve.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/VolumeTimerWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Orx::CEnvironment;
using OrxTest::waitFor;

class SimContinuousFlowConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CEnvironment::getInstance()->shutdown();
        CEnvironment::getInstance()->initialize();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR
                                                                  "/sim_continuous_flow");
    }
    void TearDown() override { CEnvironment::getInstance()->shutdown(); }

    static Orx::CDuofluxPump* pump()
    {
        return dynamic_cast<Orx::CDuofluxPump*>(Orx::IPumpInterface::NameServer.lookup("ContinuousPump"));
    }
};

TEST_F(SimContinuousFlowConfiguration, ThePumpIsBuiltOnItsSyringesAndValves)
{
    Orx::CDuofluxPump* duoflux = pump();
    ASSERT_NE(nullptr, duoflux);
    const Orx::CDuofluxParam parameters = duoflux->duofluxParameters();
    EXPECT_EQ(Orx::IPumpInterface::NameServer.lookup("Syringe1"), parameters.pumpForIndex(0));
    EXPECT_EQ(Orx::IPumpInterface::NameServer.lookup("Syringe2"), parameters.pumpForIndex(1));
    const Orx::stValveConfig& valve = parameters.pumpConfigForIndex(1).valveConfig[0];
    EXPECT_EQ(Orx::IValve::NameServer.lookup("SyringeValve2"), valve.valve);
    EXPECT_EQ(0, valve.positionIndices[Orx::Duoflux::ASPIRATING_POSITION]);
    EXPECT_EQ(1, valve.positionIndices[Orx::Duoflux::DISPENSING_POSITION]);
    EXPECT_EQ(nullptr, parameters.pumpConfigForIndex(1).valveConfig[1].valve);
}

// Refill flow 60 ml/min and a cross flow of 1 s give a maximum of 15 ml/min
// (1 ml in 4 s). 0.4 ml at 12 ml/min is two seconds of travel of the second
// syringe, the one that dispenses first from two full syringes.
TEST_F(SimContinuousFlowConfiguration, ThePumpInitialisesAndDoses)
{
    CEnvironment::getInstance()->connect();
    Orx::CDuofluxPump* duoflux = pump();
    ASSERT_NE(nullptr, duoflux);
    duoflux->setDeviceProperty(4, 60.0);
    duoflux->setDeviceProperty(0, 1.0);
    EXPECT_NEAR(15.0, duoflux->maximumFlow(), 0.5);

    duoflux->initialize();
    ASSERT_TRUE(waitFor([duoflux] { return duoflux->isInitialized(); }, 20s));
    OrxTest::CVolumeTimerWatch timers(*duoflux);
    duoflux->pumpVolume(0.4, 12.0);
    ASSERT_TRUE(waitFor([duoflux] { return duoflux->isPumping(); }, 20s));
    ASSERT_TRUE(waitFor([duoflux] { return !duoflux->isPumping(); }, 20s));
    EXPECT_TRUE(duoflux->isInitialized());
    // The simulated drives move in whole seconds of the wall clock, 0.2 ml a
    // second at this flow, so a stroke stopped on time doses the 0.4 ml or
    // one step more. The volume timer, armed for the 2 s, stops it; when
    // the machine's thread is late, the time-out shows by how much, and the
    // stroke doses what flowed meanwhile too.
    const std::vector<OrxTest::CVolumeTimeout> timeouts = timers.timeouts(1);
    EXPECT_EQ(1u, timeouts.size()) << "time-outs of the second syringe's volume timer";
    double late_s = 0.0;
    if (!timeouts.empty()) {
        EXPECT_EQ(2000, timeouts[0].armed_ms);
        late_s = std::max(0.0, timeouts[0].span_s - 2.0);
    }
    EXPECT_GE(duoflux->dosedVolume(), 0.4 - 0.01);
    EXPECT_LE(duoflux->dosedVolume(), 0.4 + 0.2 * (late_s + 1.0) + 0.01)
        << "stopped " << late_s << " s late";
    auto* second = dynamic_cast<Orx::CSyringePumpWithDrive*>(duoflux->syringePump(Orx::CDuofluxPump::SECOND_PUMP));
    ASSERT_NE(nullptr, second);
    EXPECT_LT(second->syringeFillLevel(), 0.9);
    EXPECT_EQ(1, Orx::IValve::NameServer.lookup("SyringeValve2")->actualValvePosition());
}

} // namespace
