/*
 * Checks how a bus takes on and lets go of a device, with fake buses and devices and the
 * environment's own bus registry. Adding gives the device the shared pointer to the registered
 * bus, so the bus has to be in the registry first. Results are read from the device and from the
 * captured CfgLogger records. The fixture shuts the environment down after each test, so that a
 * registered bus does not reach the next one.
 */
#include "orlix/core/IBus.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "tests/orlix/core/InterfaceFakes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

using OrxTest::CLogCapture;
using OrxTest::Iface::CFakeBus;
using OrxTest::Iface::CFakeDevice;

namespace {

class BusInterfaceTest : public ::testing::Test
{
protected:
    void TearDown() override { Orx::CEnvironment::getInstance()->shutdown(); }
};

} // namespace

TEST_F(BusInterfaceTest, AddDeviceHandsTheRegisteredBusToTheDevice)
{
    auto bus = std::make_shared<CFakeBus>("CAN0");
    ASSERT_TRUE(Orx::CEnvironment::getInstance()->busRegistry().put(bus));
    CFakeDevice device("Pump1");
    CLogCapture log("CfgLogger");

    bus->addDevice(&device);
    EXPECT_EQ(bus, device.getBus());
    EXPECT_EQ((std::vector<std::string>{"Device Pump1 added to bus CAN0"}), log.messages());

    bus->removeDevice(&device);
    EXPECT_EQ(1, log.count("Device Pump1 removed from bus CAN0"));
    // Removing only logs: the device keeps its bus.
    EXPECT_EQ(bus, device.getBus());
    device.setBus(nullptr);
}

TEST_F(BusInterfaceTest, AddDeviceOnAnUnregisteredBusFails)
{
    CFakeBus unregistered("CAN7");
    auto earlier = std::make_shared<CFakeBus>("Earlier");
    CFakeDevice device("Pump1");
    // Starting from a bus that is set shows that a failed addDevice leaves the old link alone; a
    // device without a bus could not show this.
    device.setBus(earlier);
    CLogCapture log("CfgLogger");

    try {
        unregistered.addDevice(&device);
        ADD_FAILURE() << "no exception";
    } catch (const Orx::CConfigurationException& e) {
        EXPECT_STREQ("Bus CAN7 does not exist in bus registry", e.what());
    }
    EXPECT_EQ(earlier, device.getBus());
    EXPECT_TRUE(log.records().empty());
}

TEST_F(BusInterfaceTest, NullDeviceIsRefused)
{
    CFakeBus bus("CAN0");
    CLogCapture log("CfgLogger");
    EXPECT_THROW(bus.addDevice(nullptr), Orx::CNullPointerException);
    EXPECT_NO_THROW(bus.removeDevice(nullptr));
    // One record for the two calls together, so only one of them logs this text.
    EXPECT_EQ(1, log.count("Passed in a null device for bus CAN0"));
}
