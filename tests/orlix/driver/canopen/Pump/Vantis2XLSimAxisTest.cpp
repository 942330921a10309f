// The simulated 2VI axis: built by its factory on "SimulatedBus", inert
// drive objects, error texts, and whole task runs on the simulated motion.
#include "orlix/driver/canopen/Pump/Vantis2XLSimAxis.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBus.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "parlo/emcy/EmcyMsg.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeIoDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

using Orx::IVantis2XLAxisInterface;

// Configures a simulated 2VI axis from a property tree and runs its service mode, encoder reset
// and complex tasks on simulated motion. The entry refers to its sensors by channel name, and the
// fixture creates channels with those names on fake I/O devices before the factory builds the
// axis. A test has to connect the axis before it can run a task. It then either blocks in
// runComplexTask() or starts a task and steps it pass by pass. Emergency codes raised on the way
// are collected in a list shared through a mutex.
boost::property_tree::ptree simEntry()
{
    boost::property_tree::ptree e;
    e.put("<xmlattr>.Name", "XLSim");
    e.put("Type", "Orx::CVantis2XLSimAxis");
    e.put("PositionUnitsPerRevolution", 1000);
    e.put("VelocityUnitsPerRPM", 1);
    e.put("MinPosition", 0);
    e.put("MaxPosition", 4000);
    e.put("ForceSensor.<xmlattr>.Max_kN", 1.0);
    e.put("ForceSensor.<xmlattr>.ServiceMax_kN", 1.2);
    e.put("MaxPosition.<xmlattr>.Service", 5000);
    // 600000 units per rpm-unit: 10 revolutions per second.
    e.put("MaxVelocity.<xmlattr>.Service", 600000);
    e.put("ForceSensor.<xmlattr>.Channel", "SimForce");
    e.put("SyringeSensor.<xmlattr>.Channel", "SimSyringe");
    e.put("SafetyOverrideOutput.<xmlattr>.Channel", "SimOverride");
    e.put("CouplingSensor.<xmlattr>.Channel", "SimCoupling");
    e.put("LimitForward.<xmlattr>.Channel", "SimLimitFwd");
    e.put("LimitReverse.<xmlattr>.Channel", "SimLimitRev");
    return e;
}

class Vantis2XLSimAxis : public OrxTest::CEnvironmentTestBase
{
protected:
    void SetUp() override
    {
        CEnvironmentTestBase::SetUp();
        Orx::registerSimPlugin();
        // The second pair of parentheses invokes what registerFactories() returns, which lets the
        // plug-in registered just before add its factories. The bus lookup on the next line relies
        // on it.
        Orx::CEnvironment::getInstance()->registerFactories()();
        Orx::CEnvironment::getInstance()->busRegistry().get("SimulatedBus")->connect();
        Orx::CVantis2XLSimAxisFactory factory;
        axis.reset(dynamic_cast<Orx::CVantis2XLSimAxis*>(factory.createObject(simEntry())));
        // Stops the setup when the factory built another class, before the signal connection below
        // would use a null pointer.
        ASSERT_NE(nullptr, axis);
        // The handler captures the fixture and takes the lock because an emergency may be reported
        // from a thread other than the test's.
        axis->emergencyOccurred().connect([this](const Zub::CEmcyMsg& msg, Orx::IDeviceInterface*) {
            std::lock_guard<std::mutex> lock(mutex);
            emcys.push_back(msg.emergencyErrorCode());
        });
    }

    void TearDown() override
    {
        // The axis goes first, while the environment, the channels and the list used by its
        // emergency handler still exist. Left to the member order, the list and the mutex would be
        // destroyed before it.
        axis.reset();
        CEnvironmentTestBase::TearDown();
    }

    OrxTest::CFakeAnalogInDevice ai{"SimXLAI"};
    OrxTest::CFakeDigitalInDevice di{"SimXLDI"};
    OrxTest::CFakeDigitalOutDevice dout{"SimXLDO"};
    // The channel names repeat those of the entry. The digital inputs share one fake device: bit 0
    // syringe, 1 coupling, 2 forward limit, 3 reverse limit.
    Orx::CAnalogInChannel force{"SimForce", &ai, 0};
    Orx::CDigitalInChannel syringe{"SimSyringe", &di, 0, false};
    Orx::CDigitalInChannel coupling{"SimCoupling", &di, 1, false};
    Orx::CDigitalInChannel limitFwd{"SimLimitFwd", &di, 2, false};
    Orx::CDigitalInChannel limitRev{"SimLimitRev", &di, 3, false};
    Orx::CDigitalOutChannel override_{"SimOverride", &dout, 0, false};
    std::unique_ptr<Orx::CVantis2XLSimAxis> axis;
    std::mutex mutex;
    std::vector<int> emcys;
};

TEST_F(Vantis2XLSimAxis, FactoryTextsAndInertObjects)
{
    EXPECT_EQ("SimulatedBus", axis->getBus()->getName());
    EXPECT_EQ("Orx::CVantis2XLSimAxis", Orx::CVantis2XLSimAxisFactory().getTypeName());
    EXPECT_EQ("Complex task aborted because a certain condition was not like expected", axis->getDevErrMsg(0x6142));
    EXPECT_EQ("Simulated Drive Error", axis->getDevErrMsg(0x1234));
    axis->writeForceLimit(0.8);
    // The simulation accepts the write without keeping it, so 0 is read back and not 0.8.
    EXPECT_DOUBLE_EQ(0.0, axis->readForceLimit());
    EXPECT_EQ(axis.get(), axis->getObjectDictionaryInterface());
    // Until it is connected the axis reports a running task, so an idle answer can be relied on
    // after connectToDevice() at the earliest.
    EXPECT_TRUE(axis->isComplexTaskRunning());
    axis->connectToDevice();
    EXPECT_FALSE(axis->isComplexTaskRunning());
    // Service mode switches the maximum position and velocity.
    const double normal = axis->maxPosition();
    axis->enableServiceMode(true);
    // The service maximum is 5000 units against the normal 4000, a factor of 1.25.
    EXPECT_DOUBLE_EQ(normal * 5000 / 4000, axis->maxPosition());
    axis->enableServiceMode(false);
    EXPECT_DOUBLE_EQ(normal, axis->maxPosition());
}

TEST_F(Vantis2XLSimAxis, ResetEncoderPositionZeroesTheSimulatedPosition)
{
    axis->connectToDevice();
    axis->enable();
    // Half the range at half the speed keeps the axis under way when the reset arrives, so the
    // reset has to end the move as well as zero the position.
    axis->moveDistance(axis->maxPosition() / 2, axis->maxVelocity() / 2);
    axis->resetAbsoluteEncoderPosition();
    EXPECT_DOUBLE_EQ(0.0, axis->toDevicePosition(axis->actualPosition()));
    EXPECT_TRUE(axis->isStopped());
}

TEST_F(Vantis2XLSimAxis, MountPositionRunsToTheServiceMaximum)
{
    axis->connectToDevice();
    axis->enable();
    EXPECT_EQ(0, axis->runComplexTask(IVantis2XLAxisInterface::MoveToMountPosition));
    // 5000 lies beyond the normal maximum of 4000, so the task must have used service mode. The
    // next line checks that it left it again.
    EXPECT_DOUBLE_EQ(5000.0, axis->toDevicePosition(axis->actualPosition()));
    EXPECT_FALSE(axis->isServiceModeEnabled());
    EXPECT_TRUE(emcys.empty());
}

TEST_F(Vantis2XLSimAxis, FindZeroOnTheSimulationEndsWithEmcy6142AndAQuickStopEndsATask)
{
    axis->connectToDevice();
    // The simulated drive stays enabled at the syringe base.
    EXPECT_EQ(0x6142, axis->runComplexTask(IVantis2XLAxisInterface::FindZero));

    axis->startComplexTask(IVantis2XLAxisInterface::PullSyringe);
    // Starting only queues the task: this pass enters it, the stop is queued in turn, and the
    // second pass carries the stop out.
    axis->processComplexTask();
    axis->stopQuickly();
    axis->processComplexTask();
    EXPECT_FALSE(axis->isComplexTaskRunning());
}

} // namespace
