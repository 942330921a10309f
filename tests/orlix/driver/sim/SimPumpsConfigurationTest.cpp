// A configuration folder of pumps on simulated axes, opened as a client
// would; the syringe pump then doses on its simulated drive.
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/pump/PeristalticPump.h"
#include "orlix/device/pump/SyringePumpWithDrive.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

using Orx::CEnvironment;
using OrxTest::waitFor;

class SimPumpsConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CEnvironment::getInstance()->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR "/sim_pumps");
    }
    void TearDown() override { CEnvironment::getInstance()->shutdown(); }

    static Orx::IPumpInterface* pump(const std::string& name)
    {
        return Orx::IPumpInterface::NameServer.lookup(name);
    }
};

TEST_F(SimPumpsConfiguration, ThePumpsAreBuiltOnTheirDrives)
{
    auto* syringe = dynamic_cast<Orx::CSyringePumpWithDrive*>(pump("Syringe"));
    ASSERT_NE(nullptr, syringe);
    EXPECT_DOUBLE_EQ(1.0, syringe->maximumVolume());
    EXPECT_NE(nullptr, dynamic_cast<Orx::CPeristalticPump*>(pump("Roller")));
}

// The simulated axis moves in whole-second steps: 0.5 ml at 30 ml/min is
// 5 mm at 300 mm/min, one second of travel.
TEST_F(SimPumpsConfiguration, TheSyringePumpDosesOnItsSimulatedAxis)
{
    CEnvironment::getInstance()->connect();
    auto* syringe = dynamic_cast<Orx::CSyringePumpWithDrive*>(pump("Syringe"));
    ASSERT_NE(nullptr, syringe);
    // The simulated piston starts at 0 mm: the syringe is full.
    EXPECT_NEAR(1.0, syringe->syringeFillLevel(), 1e-6);

    syringe->pumpVolume(0.5, 30.0);
    EXPECT_NEAR(0.5, syringe->targetVolume(), 1e-9);
    ASSERT_TRUE(waitFor([syringe] { return !syringe->isPumping(); }, std::chrono::seconds(20)));
    EXPECT_NEAR(0.5, syringe->syringeFillLevel(), 1e-6);
    EXPECT_NEAR(0.5, syringe->dosedVolume(), 1e-6);
}

} // namespace
