/*
 * Checks what the Sim plugin leaves in the environment: one bus factory, nine device factories and
 * a bus that is not connected. registerSimPlugin connects a slot to the environment's signal, the
 * registration runs when a case fires that signal, and the captured log shows how often and in
 * which order. The environment is one object for the whole process, so the fixture shuts it down
 * around each case. The last case needs the state right after loading and therefore runs in a
 * process of its own.
 */
#include "orlix/driver/sim/SimPlugin.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Orx::CEnvironment;
using OrxTest::CLogCapture;

class SimPlugin : public ::testing::Test
{
protected:
    // This also drops the connection made when the library was loaded. Without it the counts below
    // would include a slot the case did not connect.
    void SetUp() override { CEnvironment::getInstance()->shutdown(); }
    void TearDown() override { CEnvironment::getInstance()->shutdown(); }
};

TEST_F(SimPlugin, OneRegistrationLeavesTheBusFactoryAndADisconnectedSimulatedBus)
{
    CLogCapture env("EnvLogger");
    Orx::registerSimPlugin();
    CEnvironment* environment = CEnvironment::getInstance();
    // The first call fetches the signal, the second fires it and runs the connected slots.
    environment->registerFactories()();

    EXPECT_EQ(1, env.count("Registering Sim plugin factories"));
    EXPECT_EQ((std::vector<std::string>{"Orx::CSimBus"}),
              environment->getBusFactoryRegistry().getAllNames());
    // The bus factory first, then the device factories in their fixed order.
    std::vector<std::string> registered;
    // rfind with position 0 matches only at the start of a message, which leaves out the trace
    // line. The order of the kept lines is the order of registration.
    for (const std::string& message : env.messages())
        if (message.rfind("Factory ", 0) == 0)
            registered.push_back(message);
    const std::vector<std::string> expected = {
        "Factory Orx::CSimBus registered in registry",
        "Factory Orx::CSimAxis registered in registry",
        "Factory Orx::CSimControllerDevice registered in registry",
        "Factory Orx::CSimIoDevice registered in registry",
        "Factory Orx::CSimAnalogInDevice registered in registry",
        "Factory Orx::CSimAnalogOutDevice registered in registry",
        "Factory Orx::CSimDigitalInDevice registered in registry",
        "Factory Orx::CSimDigitalOutDevice registered in registry",
        "Factory Orx::CBufferedSimAnalogInDevice registered in registry",
        "Factory Orx::CBufferedSimIoDevice registered in registry",
    };
    EXPECT_EQ(expected, registered);
    // Of the ten lines above, nine belong here; the bus factory has a registry of its own.
    EXPECT_EQ(9, environment->getDeviceFactoryRegistry().count());
    ASSERT_TRUE(environment->busRegistry().exists("SimulatedBus"));
    std::shared_ptr<Orx::IBus> bus = environment->busRegistry().get("SimulatedBus");
    EXPECT_EQ("Orx::CSimBus", bus->getBusTypeName());
    EXPECT_FALSE(bus->isConnected());
}

TEST_F(SimPlugin, ASecondConnectionRunsTheRegistrationTwiceAndChangesNothing)
{
    Orx::registerSimPlugin();
    CEnvironment* environment = CEnvironment::getInstance();
    environment->registerFactories()();
    // Kept for the comparison after the second run: equal pointers show that the bus and its
    // factory stayed the same objects and were not rebuilt under the same names.
    std::shared_ptr<Orx::IBus> first = environment->busRegistry().get("SimulatedBus");
    const auto busFactory = environment->getBusFactoryRegistry().get("Orx::CSimBus");
    const auto deviceTypes = environment->getDeviceFactoryRegistry().getAllNames();

    Orx::registerSimPlugin();
    // Capturing starts after the first firing, so the counts cover the second one alone: two slots
    // with ten registrations each make 20 lines.
    CLogCapture env("EnvLogger");
    environment->registerFactories()();

    // Both slots ran: two traces, and the INFO line of the bus factory twice.
    EXPECT_EQ(2, env.count("Registering Sim plugin factories"));
    EXPECT_EQ(2, env.count("Factory Orx::CSimBus registered in registry"));
    // Each run logs its ten registrations, whether or not they are kept.
    EXPECT_EQ(20, env.countContaining(" registered in registry"));
    EXPECT_EQ(first, environment->busRegistry().get("SimulatedBus"));
    EXPECT_EQ(busFactory, environment->getBusFactoryRegistry().get("Orx::CSimBus"));
    EXPECT_EQ(deviceTypes, environment->getDeviceFactoryRegistry().getAllNames());
    EXPECT_EQ(1, environment->busRegistry().count());
}

TEST_F(SimPlugin, ShutdownDropsTheConnection)
{
    Orx::registerSimPlugin();
    // The shutdown comes between connecting and firing, so the signal has no slot left to run and
    // no bus appears.
    CEnvironment::getInstance()->shutdown();
    CEnvironment* environment = CEnvironment::getInstance();
    environment->registerFactories()();
    EXPECT_FALSE(environment->busRegistry().exists("SimulatedBus"));
}

// Loading the library connects the registration once. The death-test child
// starts the program anew, so it sees the environment as the load left it.
TEST(SimPluginLoad, LoadingTheLibraryConnectsTheRegistrationOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child answers through its exit code, 0 when the registration ran exactly once and the
    // bus exists. std::_Exit ends it without running static destructors or exit handlers.
    EXPECT_EXIT(
        {
            CEnvironment* environment = CEnvironment::getInstance();
            CLogCapture env("EnvLogger");
            environment->registerFactories()();
            const bool once = env.count("Registering Sim plugin factories") == 1;
            const bool bus = environment->busRegistry().exists("SimulatedBus");
            std::_Exit(once && bus ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
