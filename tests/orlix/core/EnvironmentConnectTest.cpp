// Connecting, disconnecting, communication-state requests and shutdown of a
// configured environment.
#include "orlix/core/Environment.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/IoChannelRegistry.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <future>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace EnvironmentConnectTests {

namespace pt = boost::property_tree;
using namespace OrxTest;
// The configured fakes, not the interface fakes of the other core tests.
using OrxTest::CFakeBus;
using OrxTest::CFakeDevice;
using ::testing::ElementsAre;

namespace {

// Sets up two buses, three devices and two channels as fakes that write their calls into one
// shared journal. A test calls configure(), runs an operation of the environment and compares the
// journal, whose order shows how the environment walks its objects.
class EnvironmentConnectTest : public CEnvironmentTestBase
{
protected:
    // Two of each kind, listed against name order.
    void configure(const std::string& deviceExtra = "", const std::string& busExtra = "")
    {
        // The factories have to be connected before initializeFromTree, which creates the objects
        // from their type names.
        connectFakeFactories();
        // The extra XML goes into device D2 and bus b. A Fail element there hits the second of
        // three devices or the second of two buses in name order, so each walk has done some work
        // before the failure.
        pt::ptree tree = orlixTree(
            "<BusList><Bus Name=\"b\"><Type>Test::CFakeBus</Type>" + busExtra +
            "</Bus><Bus Name=\"a\"><Type>Test::CFakeBus</Type></Bus></BusList>"
            "<DeviceList><Device Name=\"D2\"><Type>Test::CFakeDevice</Type>" +
            deviceExtra +
            "</Device><Device Name=\"D1\"><Type>Test::CFakeDevice</Type></Device>"
            "<Device Name=\"D3\"><Type>Test::CFakeDevice</Type></Device></DeviceList>"
            "<ChannelList><Channel Name=\"C2\"><Type>Test::CFakeChannel</Type></Channel>"
            "<Channel Name=\"C1\"><Type>Test::CFakeChannel</Type></Channel></ChannelList>");
        environment()->initializeFromTree(tree);
        // Drops the entries for creation and properties, so that a test sees just the calls of the
        // operation it runs.
        CCallJournal::instance().clear();
    }

    static std::shared_ptr<CFakeBus> fakeBus(const std::string& name)
    {
        // The cast gives null for a bus of another type. The tests use the result unchecked, which
        // works because configure() creates only fake buses.
        return std::dynamic_pointer_cast<CFakeBus>(environment()->busRegistry().get(name));
    }
};

} // namespace

TEST_F(EnvironmentConnectTest, ConnectsInNameOrderThenSignals)
{
    configure();
    // The slot writes into the same journal as the fakes, so its place relative to their calls can
    // be checked.
    environment()->connected().connect([] { CCallJournal::instance().add("connected"); });
    CLogCapture log("EnvLogger");

    environment()->connect();

    EXPECT_THAT(journal(), ElementsAre("connect bus a", "connect bus b", "connect device D1",
                                       "connect device D2", "connect device D3",
                                       "connect channel C1", "connect channel C2", "connected"));
    EXPECT_EQ(log.count("Environment connect"), 1);
}

TEST_F(EnvironmentConnectTest, DisconnectSignalsFirstAndLeavesChannelsAlone)
{
    configure();
    environment()->aboutToDisconnect().connect([] {
        // Slots run while everything is still connected.
        CCallJournal::instance().add(std::string("aboutToDisconnect, bus a connected: ") +
                                     (fakeBus("a")->isConnected() ? "yes" : "no"));
    });
    environment()->connect();
    // Drops the entries made by connect, so the list below begins with the signal.
    CCallJournal::instance().clear();
    CLogCapture log("EnvLogger");

    environment()->disconnect();

    // Devices are disconnected before buses, the reverse of connecting, but within each kind the
    // order is still by name. Channels were connected and yet get no call here.
    EXPECT_THAT(journal(),
                ElementsAre("aboutToDisconnect, bus a connected: yes", "disconnect device D1",
                            "disconnect device D2", "disconnect device D3", "disconnect bus a",
                            "disconnect bus b"));
    EXPECT_EQ(log.count("Environment disconnect"), 1);
}

TEST_F(EnvironmentConnectTest, FailingDeviceEndsConnectWithoutUndoing)
{
    configure("<Fail>connect</Fail>");
    bool signalled = false;
    environment()->connected().connect([&] { signalled = true; });

    // The inner block compares the text and throws again, so EXPECT_THROW still checks the type
    // and also fails if nothing is thrown.
    EXPECT_THROW(
        {
            try {
                environment()->connect();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "connect failed: D2");
                throw;
            }
        },
        std::runtime_error);

    // The fake notes the call before it throws, which is why D2 is listed. D3 and the channels are
    // never reached, and what was connected before stays connected.
    EXPECT_THAT(journal(), ElementsAre("connect bus a", "connect bus b", "connect device D1",
                                       "connect device D2"));
    EXPECT_FALSE(signalled);
    EXPECT_TRUE(fakeBus("a")->isConnected());
}

TEST_F(EnvironmentConnectTest, ObjectGoneDuringTheWalkEndsItWithTheRegistryError)
{
    configure();
    auto device = std::dynamic_pointer_cast<CFakeDevice>(environment()->deviceRegistry().get("D1"));
    ASSERT_TRUE(device);
    // The walk keeps D1 alive for its own call; D2 and D3 are gone at look-up.
    device->onConnect = [] { environment()->deviceRegistry().clear(); };
    // Gives up the test's own pointer, so that it cannot be what keeps D1 alive once the registry
    // is cleared.
    device.reset();

    // D1 clears the registry in the middle of its own connect. The walk goes on to the next name,
    // D2, and the look-up fails there with a registry error instead of skipping the device.
    EXPECT_EQ(messageOf<Orx::CConfigurationException>([] { environment()->connect(); }),
              "Device D2 does not exist in registry");
    EXPECT_THAT(journal("connect"),
                ElementsAre("connect bus a", "connect bus b", "connect device D1"));
}

TEST_F(EnvironmentConnectTest, RequestsReachConnectedBusesOnly)
{
    configure();
    // Sets the state directly, without connecting. Bus a stays unconnected, so requests may reach
    // b alone, and the journal holds no connect entries.
    fakeBus("b")->setConnected(true);
    CLogCapture log("EnvLogger");

    environment()->requestCommunicationStateChange(
        Orx::CCommunicationStateRequest(Orx::CCommunicationStateRequest::RESET_COMMUNICATION));
    environment()->requestCommunicationStateChange(
        Orx::CCommunicationStateRequest(static_cast<Orx::CCommunicationStateRequest::Id>(5)));

    // Id 5 has no name but is passed on all the same, so its journal entry and its log message
    // both end after the blank.
    EXPECT_THAT(journal(), ElementsAre("request bus b RESET_COMMUNICATION", "request bus b "));
    EXPECT_THAT(log.messages(), ElementsAre("Communication state request: RESET_COMMUNICATION",
                                            "Communication state request: "));
}

TEST_F(EnvironmentConnectTest, ShutdownShutsBusesDownWithoutDisconnecting)
{
    configure();
    environment()->connect();
    CCallJournal::instance().clear();
    CLogCapture log("EnvLogger");

    environment()->shutdown();

    EXPECT_THAT(journal("shutdown"), ElementsAre("shutdown bus a", "shutdown bus b"));
    // The buses were connected, so an empty result means something: shutdown does not disconnect,
    // and a caller who wants that must call disconnect first.
    EXPECT_TRUE(journal("disconnect").empty());
    EXPECT_EQ(log.count("Environment shutdown"), 1);
}

TEST_F(EnvironmentConnectTest, FailingBusShutdownLeavesTheEnvironmentInPlace)
{
    configure("", "<Fail>shutdown</Fail>");
    // Kept to compare with the instance after the failure, which must still be the same one.
    Orx::CEnvironment* before = environment();
    int registrations = 0;
    environment()->registerFactories().connect([&] { ++registrations; });

    EXPECT_THROW(environment()->shutdown(), std::runtime_error);

    EXPECT_EQ(environment(), before);
    // Bus a is shut down before b throws, and it is not brought back.
    EXPECT_THAT(journal(), ElementsAre("shutdown bus a", "shutdown bus b"));
    // Sending the signal by hand reaches the slot connected above, which shows that the failed
    // shutdown has not dropped the connections.
    environment()->registerFactories()();
    EXPECT_EQ(registrations, 1);

    // Let the fixture shut the environment down.
    environment()->busRegistry().clear();
}

TEST_F(EnvironmentConnectTest, EmptyEnvironmentStillLogsAndSignals)
{
    int emitted = 0;
    environment()->connected().connect([&] { ++emitted; });
    environment()->aboutToDisconnect().connect([&] { ++emitted; });
    CLogCapture log("EnvLogger");

    environment()->connect();
    environment()->disconnect();
    environment()->requestCommunicationStateChange(
        Orx::CCommunicationStateRequest(Orx::CCommunicationStateRequest::START));
    environment()->shutdown();

    // One signal comes from connect and one from disconnect; the request and the shutdown send
    // neither.
    EXPECT_EQ(emitted, 2);
    EXPECT_THAT(log.messages(),
                ElementsAre("Environment connect", "Environment disconnect",
                            "Communication state request: START", "Environment shutdown"));
}

TEST_F(EnvironmentConnectTest, NoRegistryLockIsHeldWhileAnObjectIsCalled)
{
    configure();
    auto device = std::dynamic_pointer_cast<CFakeDevice>(environment()->deviceRegistry().get("D1"));
    ASSERT_TRUE(device);
    bool otherThreadGotThrough = false;
    // This hook runs in the middle of the device walk, on the thread that called connect().
    device->onConnect = [&] {
        // Another thread would block on a registry lock held by the walk.
        auto other = std::async(std::launch::async, [] {
            pt::ptree entry;
            entry.put("<xmlattr>.Name", "D0");
            // Writes to the registry that is being walked, while the next call reads the other
            // one, so both kinds of access are tried.
            environment()->deviceRegistry().put(std::make_shared<CFakeDevice>(entry));
            return environment()->busRegistry().exists("a");
        });
        // get() returns whether bus a was found, so the flag becomes true only if the thread ended
        // in time and its look-up worked.
        otherThreadGotThrough =
            other.wait_for(std::chrono::seconds(30)) == std::future_status::ready && other.get();
    };
    // The registry still holds D1, so the device and its hook survive this reset.
    device.reset();

    environment()->connect();

    EXPECT_TRUE(otherThreadGotThrough);
    // Added during the walk, after its snapshot of the names: not connected.
    EXPECT_TRUE(environment()->deviceRegistry().exists("D0"));
    EXPECT_FALSE(CCallJournal::instance().contains("connect device D0"));
}

} // namespace EnvironmentConnectTests
