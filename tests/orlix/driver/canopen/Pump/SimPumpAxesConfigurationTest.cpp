// The configuration folder of simulated pump axes, opened after the device,
// simulation and CANopen plug-ins registered, as a client would: the pumps
// dose, force monitoring caps and guards, a 2VI task runs to its end.
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBus.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/PeristalticPump.h"
#include "orlix/device/pump/SyringePumpWithDrive.h"
#include "orlix/driver/canopen/CANopenFactoriesRegistration.h"
#include "orlix/driver/canopen/Pump/IVantis4AxisInterface.h"
#include "orlix/driver/canopen/Pump/Vantis2XLSimAxis.h"
#include "orlix/driver/canopen/Pump/VantisEposSyringePump.h"
#include "orlix/driver/canopen/Pump/VantisSimAxis.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace {

using Orx::CEnvironment;

// Brings up a whole environment from a configuration folder and drives its pumps and axes through
// the public name servers. SetUp clears the environment, registers the plug-ins, reads the folder
// and connects, in that order, because the folder names device types whose factories must already
// exist. The tests then look devices up by name, cast them to the expected class and run real
// dosages and a task on the simulated motion. Dosages run in the background and are waited for,
// whereas the task call blocks until its end.
class SimPumpAxesConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops whatever an earlier test left in the process-wide environment, so that
        // registration starts from an empty state.
        CEnvironment::getInstance()->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::registerCANopenPlugin();
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR "/sim_pump_axes");
        CEnvironment::getInstance()->connect();
    }
    void TearDown() override { CEnvironment::getInstance()->shutdown(); }

    // The tests cast the result with dynamic_cast, which turns null into null, so one null check
    // covers both a missing name and a wrong class.
    static Orx::IPumpInterface* pump(const std::string& name) { return Orx::IPumpInterface::NameServer.lookup(name); }
    static Orx::IAxisInterface* axis(const std::string& name) { return Orx::IAxisInterface::NameServer.lookup(name); }
};

TEST_F(SimPumpAxesConfiguration, TheDevicesAreBuiltOnTheirSimulatedTypes)
{
    auto* classic = dynamic_cast<Orx::CVantisSimAxis*>(axis("ClassicAxis"));
    ASSERT_NE(nullptr, classic);
    // The SI minimum is converted back to drive units, which checks the configured limit and the
    // scaling together.
    EXPECT_DOUBLE_EQ(-2013234.0, classic->toDevicePosition(classic->minPosition()));
    EXPECT_NE(nullptr, dynamic_cast<Orx::CVantisEposSyringePump*>(pump("ClassicPump")));
    auto* marked = dynamic_cast<Orx::CVantisSimAxis*>(axis("ClassicAxis2"));
    ASSERT_NE(nullptr, marked);
    EXPECT_EQ("SimulatedBus", marked->getBus()->getName());
    EXPECT_NE(nullptr, dynamic_cast<Orx::CVantis2XLSimAxis*>(axis("XLAxis")));
    // Marked "Simulated": the device layer's peristaltic pump.
    EXPECT_NE(nullptr, dynamic_cast<Orx::CPeristalticPump*>(pump("Peristaltic")));
}

TEST_F(SimPumpAxesConfiguration, ForceMonitoringCapsAndGuardsThroughThePumpDrive)
{
    auto* syringe = dynamic_cast<Orx::CSyringePumpWithDrive*>(pump("Pump4"));
    ASSERT_NE(nullptr, syringe);
    auto* force = dynamic_cast<Orx::IVantis4AxisInterface*>(syringe->drive());
    ASSERT_NE(nullptr, force);
    EXPECT_TRUE(force->isForceMonitoringEnabled());
    EXPECT_DOUBLE_EQ(0.48, force->getForceLimitActualValue());
    // A request above the maximum is capped and not refused: 5.0 becomes 0.8.
    force->writeForceLimit(5.0);
    EXPECT_DOUBLE_EQ(0.8, force->forceLimit());
    force->enableForceMonitoring(false);
    // With monitoring off the reading moves from 0.48 to 0.8, the value the limit was just capped
    // to.
    EXPECT_DOUBLE_EQ(0.8, force->getForceLimitActualValue());
    EXPECT_THROW(syringe->drive()->moveDistance(1.0, 1.0), std::runtime_error);
    // Monitoring has to be on again before the dosage below, because the drive refuses moves
    // without it.
    force->enableForceMonitoring(true);

    // The start level is read and not assumed, so the check is on the change: a positive volume of
    // 0.1 lowers the level by 0.1.
    const double level = syringe->syringeFillLevel();
    syringe->pumpVolume(0.1, 30.0);
    ASSERT_TRUE(OrxTest::waitFor([syringe] { return !syringe->isPumping(); }, std::chrono::seconds(20)));
    EXPECT_NEAR(level - 0.1, syringe->syringeFillLevel(), 1e-6);
}

TEST_F(SimPumpAxesConfiguration, TheClassicPumpDosesAndA2VITaskRunsToItsEnd)
{
    auto* classic = dynamic_cast<Orx::CSyringePumpWithDrive*>(pump("ClassicPump"));
    ASSERT_NE(nullptr, classic);
    // At the home position the syringe is empty: it aspirates first.
    EXPECT_NEAR(0.0, classic->syringeFillLevel(), 1e-9);
    // A negative volume aspirates, so the level rises from 0 to 0.05.
    classic->pumpVolume(-0.05, 3.0);
    ASSERT_TRUE(OrxTest::waitFor([classic] { return !classic->isPumping(); }, std::chrono::seconds(20)));
    EXPECT_NEAR(0.05, classic->syringeFillLevel(), 1e-3);

    auto* xl = dynamic_cast<Orx::CVantis2XLSimAxis*>(axis("XLAxis"));
    ASSERT_NE(nullptr, xl);
    EXPECT_FALSE(xl->isComplexTaskRunning());
    // The call returns after the task has ended, with 0 for no error, so the position can be
    // checked at once.
    EXPECT_EQ(0, xl->runComplexTask(Orx::IVantis2XLAxisInterface::MoveToMountPosition));
    EXPECT_DOUBLE_EQ(5000.0, xl->toDevicePosition(xl->actualPosition()));
}

} // namespace
