// The local bus and the registration of the local plug-in: factories and
// the default bus "LocalBus", the bus's flag and traces, configured local
// buses, and the connection made when the library is loaded.
#include "orlix/driver/local/LocalFactoriesRegistration.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/driver/local/LocalControllerChannel.h"
#include "tests/orlix/driver/local/LoopTestDoubles.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Orx::CEnvironment;
using OrxTest::CLogCapture;
using Strings = std::vector<std::string>;

// Covers the local plug-in from its registration to the behaviour of its bus. registerLocalPlugin
// connects a handler to the environment's registerFactories signal; when that signal fires,
// directly or during initializeFromTree, the handler registers the channel and bus factories and
// then creates "LocalBus". Tests therefore connect first, fire second and only then look the bus
// up. Log captures show the order of the steps, and where one is opened decides which messages an
// exact comparison sees.
class LocalPlugin : public OrxTest::CEnvironmentTestBase
{
protected:
    static std::shared_ptr<Orx::IBus> localBus()
    {
        return environment()->busRegistry().get("LocalBus");
    }
};

TEST_F(LocalPlugin, RegistersTheChannelAndBusFactoriesThenTheLocalBus)
{
    CLogCapture env("EnvLogger");
    CLogCapture local("LocalLogger");
    Orx::registerLocalPlugin();
    // The first pair of parentheses fetches the signal, the second fires it.
    environment()->registerFactories()();

    Strings registered;
    // rfind with position 0 matches only at the start of the message, so this keeps registration
    // messages in their logged order and drops whatever else the environment writes.
    for (const std::string& message : env.messages())
        if (message.rfind("Factory ", 0) == 0 || message.rfind("Registering", 0) == 0)
            registered.push_back(message);
    EXPECT_EQ((Strings{"Registering Local plugin factories",
                       "Factory Orx::CLocalControllerChannel registered in registry",
                       "Factory Orx::CBremaVivuR40Controller registered in registry",
                       "Factory Orx::CLocalBus registered in registry"}),
              registered);
    EXPECT_EQ((Strings{"Orx::CLocalBus"}), environment()->getBusFactoryRegistry().getAllNames());
    ASSERT_TRUE(environment()->busRegistry().exists("LocalBus"));
    EXPECT_EQ("Orx::CLocalBus", localBus()->getBusTypeName());
    EXPECT_EQ("LocalBus", localBus()->getName());
    EXPECT_FALSE(localBus()->isConnected());
    EXPECT_EQ((Strings{"Creating CLocalBus with name LocalBus"}), local.messages());
}

TEST_F(LocalPlugin, ASecondConnectionRunsTheRegistrationTwiceAndChangesNothing)
{
    // Each call adds a connection of its own, so firing the signal once runs the handler twice.
    // The registries still end up with one entry per name.
    Orx::registerLocalPlugin();
    Orx::registerLocalPlugin();
    CLogCapture env("EnvLogger");
    CLogCapture local("LocalLogger");
    environment()->registerFactories()();
    EXPECT_EQ(2, env.count("Registering Local plugin factories"));
    // Names are listed alphabetically, not in the order of registration: CLocalControllerChannel
    // is registered first but comes second here.
    EXPECT_EQ((Strings{"Orx::CBremaVivuR40Controller", "Orx::CLocalControllerChannel"}),
              environment()->getIoChannellFactoryRegistry().getAllNames());
    EXPECT_EQ(1, environment()->getBusFactoryRegistry().count());
    EXPECT_EQ(1, environment()->busRegistry().count());
    // The second run's bus was made, refused and released.
    EXPECT_EQ(2, local.count("Creating CLocalBus with name LocalBus"));
}

TEST_F(LocalPlugin, TheBusOnlyKeepsAFlagAndLeavesTraces)
{
    Orx::registerLocalPlugin();
    // No BusList is configured; the default bus comes from the registration that
    // initializeFromTree sets off.
    boost::property_tree::ptree empty = OrxTest::orlixTree("");
    environment()->initializeFromTree(empty);
    // Opened after initialization, so the "Creating CLocalBus" message stays out of the complete
    // list compared at the end.
    CLogCapture local("LocalLogger");
    std::shared_ptr<Orx::IBus> bus = localBus();
    // init and shutdown are called on the bus itself, while connect, the state request and
    // disconnect reach it through the environment.
    bus->init();
    environment()->connect();
    EXPECT_TRUE(bus->isConnected());
    environment()->requestCommunicationStateChange(
        Orx::CCommunicationStateRequest(Orx::CCommunicationStateRequest::START));
    environment()->disconnect();
    EXPECT_FALSE(bus->isConnected());
    environment()->connect();
    // The bus was connected again just before, so a flag that is still set shows that shutdown
    // does not imply disconnect.
    bus->shutdown();
    // Shutting down keeps the flag.
    EXPECT_TRUE(bus->isConnected());
    EXPECT_EQ(
        (Strings{"CLocalBus LocalBus init", "CLocalBus LocalBus connect",
                 "CLocalBus LocalBus request comm. state START", "CLocalBus LocalBus disconnect",
                 "CLocalBus LocalBus connect", "CLocalBus LocalBus shutdown"}),
        local.messages());
}

// The environment shuts its buses down before it releases its channels: no
// loop may go on writing to an output channel that is being destroyed.
TEST_F(LocalPlugin, ShuttingTheBusDownStopsTheEnvironmentsLocalChannels)
{
    Orx::registerLocalPlugin();
    environment()->registerFactories()();
    auto loop = std::make_shared<OrxTest::CTestLoop>(20);
    loop->setInput(std::make_shared<OrxTest::CScriptedInput>());
    loop->setOutput(std::make_shared<OrxTest::CRecordingOutput>());
    auto channel = std::make_shared<Orx::CLocalControllerChannel>("Loop1", loop);
    // The registry is the only link between the channel and the bus in this test. Shutting the bus
    // down must find the channel there.
    environment()->ioChannelRegistry().put(channel);
    channel->setEnabled(true);
    // Without a running channel, the check after the shutdown would pass without proving anything.
    ASSERT_TRUE(channel->isControlLoopEnabled());
    localBus()->shutdown();
    EXPECT_FALSE(channel->isControlLoopEnabled());
    // The channel and its loop have separate states: the shutdown stops the channel from running
    // the loop but does not switch the loop itself off.
    EXPECT_TRUE(loop->isEnabled());
}

TEST_F(LocalPlugin, ConfiguredLocalBusesBesideTheDefault)
{
    // Has to come before initializeFromTree, since the configured entries need the Orx::CLocalBus
    // factory that the registration supplies.
    Orx::registerLocalPlugin();
    boost::property_tree::ptree tree =
        OrxTest::orlixTree("<BusList>"
                           "<Bus><Type>Orx::CLocalBus</Type><BusName>LocalBus</BusName></Bus>"
                           "<Bus><Type>Orx::CLocalBus</Type><BusName>Bench</BusName></Bus>"
                           "</BusList>");
    CLogCapture local("LocalLogger");
    environment()->initializeFromTree(tree);
    // The default was there first; the configured "LocalBus" was refused.
    EXPECT_EQ(2, local.count("Creating CLocalBus with name LocalBus"));
    EXPECT_EQ((Strings{"Bench", "LocalBus"}), environment()->busRegistry().getAllNames());
    EXPECT_EQ("Orx::CLocalBus", environment()->busRegistry().get("Bench")->getBusTypeName());

    // BusName has no default: a Bus entry without it makes initializeFromTree throw the property
    // tree's own error.
    boost::property_tree::ptree nameless =
        OrxTest::orlixTree("<BusList><Bus><Type>Orx::CLocalBus</Type></Bus></BusList>");
    EXPECT_THROW(environment()->initializeFromTree(nameless), boost::property_tree::ptree_bad_path);
}

TEST_F(LocalPlugin, ShutdownDropsTheConnection)
{
    Orx::registerLocalPlugin();
    // Shutdown removes the handler from the signal, so firing it afterwards creates no bus.
    environment()->shutdown();
    environment()->registerFactories()();
    EXPECT_FALSE(environment()->busRegistry().exists("LocalBus"));
}

// Loading the library connects the registration once. The death-test child
// starts the program anew, so it sees the environment as the load left it.
TEST(LocalPluginLoad, LoadingTheLibraryConnectsTheRegistrationOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code alone: 0 if the handler ran exactly once and the bus
    // exists, otherwise 1. _Exit ends the process without running static destructors or exit
    // handlers, so teardown cannot alter the result.
    EXPECT_EXIT(
        {
            CEnvironment* environment = CEnvironment::getInstance();
            CLogCapture env("EnvLogger");
            environment->registerFactories()();
            const bool once = env.count("Registering Local plugin factories") == 1;
            const bool bus = environment->busRegistry().exists("LocalBus");
            std::_Exit(once && bus ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
