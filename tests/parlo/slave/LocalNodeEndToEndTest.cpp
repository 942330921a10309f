// The master services against a local node on the simulated CAN network:
// SDO client transfers of every kind, store and restore commands, NMT from a
// remote node, identity, network scan and heartbeat guarding.
#include "parlo/bus/NetworkScanList.h"
#include "parlo/device/IdentityObject.h"
#include "parlo/controller/CANController.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/guard/HeartbeatConsumer.h"
#include "parlo/objdic/BinaryObjDicSerializer.h"
#include "parlo/sdo/SDOBridge.h"
#include "parlo/sdo/SDOClient.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/support/parlo/LocalNodeNetwork.h"
#include "tests/support/parlo/LossyCanController.h"
#include "tests/support/parlo/MemoryObjDicStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace LocalNodeEndToEndTests {

using namespace Zub;

namespace {

constexpr unsigned char NODE = 5;
constexpr unsigned int SDO_TIMEOUT_MS = 2000;

// A local node with application entries of every transfer size.
class CApplicationNode : public CSlaveDevice
{
public:
    CApplicationNode() : CSlaveDevice(NODE)
    {
        addObjDicEntry(0x2100, 0, &counter, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                       OBJDIC_PDO_MAPPING_NONE);
        addObjDicEntry(0x2101, 0, name, sizeof(name), CANOPEN_VISIBLE_STRING, ENDIAN_CANOPEN,
                       OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
        addObjDicEntry(0x2102, 0, blob.data(), static_cast<std::uint32_t>(blob.size()), CANOPEN_DOMAIN,
                       ENDIAN_INSENSITIVE, OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
        storage = new ParloTest::CMemoryObjDicStorage();
        setObjDicSerializer(new CBinaryObjDicSerializer(storage));
    }

    std::uint32_t counter = 0;
    char name[30] = "local node";
    std::vector<std::uint8_t> blob = std::vector<std::uint8_t>(50000, 0);
    ParloTest::CMemoryObjDicStorage* storage = nullptr;
};

// The bus's stack-event listener while it lives: called on the bus's
// "CAN Event" thread.
class CGuardEvents : public IStackEventListener
{
public:
    explicit CGuardEvents(CCANopenBus& bus) : m_bus(bus) { m_bus.setStackEventListener(this); }
    ~CGuardEvents() { m_bus.setStackEventListener(nullptr); }
    CGuardEvents(const CGuardEvents&) = delete;
    CGuardEvents& operator=(const CGuardEvents&) = delete;

    void handleStackEvent(const CStackEventData& event) override
    {
        if (event.EventType != STACK_EVENT_GUARD)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(event.Data1, event.Data2);
    }
    bool has(unsigned int nodeId, eGuardEvent event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& e : events)
            if (e.first == nodeId && e.second == static_cast<unsigned int>(event))
                return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::pair<unsigned int, unsigned int>> events;

private:
    CCANopenBus& m_bus;
};

class LocalNodeEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        network.master().addListener(remote);
        remote.setSdoTransferTimeout(SDO_TIMEOUT_MS);
        ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    }
    void TearDown() override { network.master().removeListener(remote); }

    ParloTest::CLocalNodeNetwork network;
    CApplicationNode& node = network.addNode<CApplicationNode>(5);
    CRemoteNode remote{NODE};
};

std::vector<std::uint8_t> pattern(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return v;
}

} // namespace

TEST_F(LocalNodeEndToEndTest, ExpeditedTransfersBothWays)
{
    const std::uint32_t value = 0xA1B2C3D4;
    ASSERT_EQ(remote.writeObjDicEntry(&value, 4, 0x2100, 0, true), 0);
    EXPECT_EQ(node.counter, value);
    std::uint32_t read = 0;
    ASSERT_EQ(remote.readObjDicEntry(&read, 4, 0x2100, 0, true), 0);
    EXPECT_EQ(read, value);
    std::uint32_t deviceType = 0;
    ASSERT_EQ(remote.readObjDicEntry(&deviceType, 4, 0x1000, 0, true), 0);
    EXPECT_EQ(deviceType, 0x012Du);
}

TEST_F(LocalNodeEndToEndTest, SegmentedTransfersBothWays)
{
    const char text[] = "segmented across five frames";
    ASSERT_EQ(remote.writeObjDicEntry(text, sizeof(text), 0x2101, 0, false), 0);
    EXPECT_STREQ(node.name, text);
    char read[30] = {};
    ASSERT_EQ(remote.readObjDicEntry(read, sizeof(read), 0x2101, 0, false), 0);
    EXPECT_STREQ(read, text);
}

TEST_F(LocalNodeEndToEndTest, BlockDownloadsOfTenAndFiftyThousandBytes)
{
    const std::vector<std::uint8_t> small = pattern(10);
    ASSERT_EQ(remote.blockWriteObjDicEntry(small.data(), 10, 0x2101, 0, false, nullptr), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(node.name, node.name + 10), small);
    EXPECT_EQ(node.name[10], 0) << "the rest of the string is zero-filled";

    const std::vector<std::uint8_t> large = pattern(50000);
    ASSERT_EQ(remote.blockWriteObjDicEntry(large.data(), 50000, 0x2102, 0, false, nullptr), 0);
    EXPECT_EQ(node.blob, large);
}

TEST_F(LocalNodeEndToEndTest, AbortsArriveAsSdkCodes)
{
    std::uint32_t value = 0;
    EXPECT_EQ(remote.readObjDicEntry(&value, 4, 0x2FFF, 0, true), -1036);
    EXPECT_EQ(remote.writeObjDicEntry(&value, 4, 0x1000, 0, true), -1035);
    const std::uint8_t nodeId = 130;
    EXPECT_EQ(remote.writeObjDicEntry(&nodeId, 1, 0x2000, 0, true), -1046);
    // An object that exists without the sub-index asked for.
    EXPECT_EQ(remote.readObjDicEntry(&value, 4, 0x1018, 7, true), -1045);
    EXPECT_EQ(remote.writeObjDicEntry(&value, 4, 0x2004, 17, true), -1045);
}

TEST_F(LocalNodeEndToEndTest, BlockDownloadOverALossyLinkResendsWhatTheNodeDidNotTake)
{
    // The answers as the client's bus got them. (The master's record may
    // lose frames when its dispatch thread falls a receive queue behind the
    // client on a loaded machine.) It outlives the bus that calls it.
    ParloTest::CFrameRecorder answers;
    // The client's own controller loses and repeats some of its frames.
    ParloTest::CLossyCanController controller(&network.simBus());
    CCANopenBus clientBus;
    clientBus.setController(&controller);
    ASSERT_EQ(clientBus.connectToNetwork(BAUDRATE_1000K), 0);
    CSDOClient client(NODE, SDO_TIMEOUT_MS);
    clientBus.addListener(client);
    clientBus.setCANRxCallback(CCANopenBus::MsgCallback(&answers, &ParloTest::CFrameRecorder::record));
    // Frame 1 is the initiate request, frames 2 to 128 the first sub-block.
    controller.setRule([](const CCANMsg&, unsigned int number) {
        if (number == 5 || number == 300)
            return ParloTest::CLossyCanController::LOSE;
        if (number == 140)
            return ParloTest::CLossyCanController::REPEAT;
        return ParloTest::CLossyCanController::PASS;
    });
    network.recorder().clear();
    const std::vector<std::uint8_t> data = pattern(50000);
    EXPECT_EQ(client.blockWriteObjDicEntry(data.data(), 50000, 0x2102, 0, false, nullptr), 0);
    EXPECT_EQ(node.blob, data);

    // The record is written after the client took each answer: once it
    // has the end confirmation, it has every acknowledgement before it.
    ASSERT_TRUE(answers.waitForFrame(
        [](const CCANMsg& frame) { return frame.getID() == 0x580u + NODE && frame[0] == 0xA1; }));
    // Each sub-block with a lost segment is acknowledged up to the one before
    // it (sequence 3 of the first, 44 of the third), the rest in full.
    std::vector<unsigned int> partial;
    for (const CCANMsg& frame : answers.framesWithId(0x580u + NODE))
        if (frame[0] == 0xA2 && frame[1] != 127)
            partial.push_back(frame[1]);
    ASSERT_FALSE(partial.empty());
    partial.pop_back(); // the short last sub-block
    EXPECT_EQ(partial, (std::vector<unsigned int>{3, 44}));
    clientBus.removeListener(client);
    clientBus.close();
    clientBus.setCANRxCallback(CCANopenBus::MsgCallback());
}

TEST_F(LocalNodeEndToEndTest, StoreAndRestoreDefaults)
{
    // The first application reset found no images and stored the built-in values as both.
    ASSERT_TRUE(node.storage->hasImage(IObjDicSerializer::DEFAULT_PARAMETERS));
    const std::uint32_t value = 77;
    ASSERT_EQ(remote.writeObjDicEntry(&value, 4, 0x2100, 0, true), 0);
    ASSERT_EQ(remote.storeParamPersistent(1), 0);
    const std::uint32_t other = 5;
    ASSERT_EQ(remote.writeObjDicEntry(&other, 4, 0x2100, 0, true), 0);

    // A reset node brings back the stored parameters.
    remote.reset(true);
    std::uint32_t read = 0;
    ASSERT_TRUE(OrxTest::waitFor([&] {
        return remote.readObjDicEntry(&read, 4, 0x2100, 0, true) == 0 && read == 77;
    }));

    ASSERT_EQ(remote.restoreDefaultParam(1), 0);
    ASSERT_EQ(remote.readObjDicEntry(&read, 4, 0x2100, 0, true), 0);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(node.storage->image(IObjDicSerializer::PARAMETERS),
              node.storage->image(IObjDicSerializer::DEFAULT_PARAMETERS));
}

TEST_F(LocalNodeEndToEndTest, NmtFromTheRemoteNodeAndBootup)
{
    ASSERT_EQ(remote.start(true), 0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 5; }));
    ASSERT_EQ(remote.stop(true), 0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 4; }));
    network.recorder().clear();
    ASSERT_EQ(remote.resetComm(true), 0);
    EXPECT_TRUE(network.recorder().waitForFrame(
        [](const CCANMsg& f) { return f.getID() == 0x700u + NODE && f.getDataLen() == 1 && f[0] == 0; }));
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 127; }));
}

TEST_F(LocalNodeEndToEndTest, IdentityAndNetworkScan)
{
    CIdentityObject identity;
    ASSERT_EQ(remote.readIdentity(identity), 0);
    EXPECT_EQ(identity.vendorId(), 0x319u);
    EXPECT_EQ(identity.productCode(), 0u);

    CNetworkScanList list;
    ASSERT_EQ(network.master().scanNetwork(list, nullptr, 1, 8, 500), 0);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0)->nodeId(), NODE);
    EXPECT_EQ(list.at(0)->deviceType().value(), 0x012Du);
}

TEST_F(LocalNodeEndToEndTest, HeartbeatLossAndReturnAreGuardEvents)
{
    CGuardEvents events(network.master());
    const std::uint16_t heartbeat = 50;
    ASSERT_EQ(remote.writeObjDicEntry(&heartbeat, 2, 0x1017, 0, true), 0);
    ASSERT_EQ(remote.initGuarding(), 0);
    auto* consumer = dynamic_cast<CHeartbeatConsumer*>(remote.nodeStateListener());
    ASSERT_NE(consumer, nullptr);
    // The consumer watches from the first heartbeat it gets.
    ASSERT_TRUE(OrxTest::waitFor([&] { return consumer->heartbeatsReceived() > 0; }));

    // The node's controller goes off the network and comes back.
    ICANController* controller = network.busOf(node).CANController();
    ASSERT_EQ(controller->close(), 0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return events.has(NODE, HEARTBEAT_ERR_OCCURED); },
                                 std::chrono::milliseconds(10000)));
    ASSERT_EQ(controller->open(BAUDRATE_1000K), 0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return events.has(NODE, HEARTBEAT_ERR_RESOLVED); },
                                 std::chrono::milliseconds(10000)));
    // The consumer leaves the bus before the node stops beating.
    network.master().removeListener(*remote.nodeStateListener());
}

TEST(SdoBridgeEndToEnd, ForwardsTransfersBetweenTwoBuses)
{
    // Server side: the local node 5 and the bridge's server bus.
    ParloTest::CLocalNodeNetwork serverSide;
    CApplicationNode& node = serverSide.addNode<CApplicationNode>(5);
    CSimCanController bridgeServerController(&serverSide.simBus());
    CCANopenBus bridgeServerBus;
    bridgeServerBus.setController(&bridgeServerController);
    ASSERT_EQ(bridgeServerBus.connectToNetwork(BAUDRATE_1000K), 0);
    ASSERT_TRUE(serverSide.startAndWaitForPreOperational(node));

    // Client side: a master that sees the node as node 20.
    CSimCanBus clientSim;
    CSimCanController masterController(&clientSim);
    CSimCanController bridgeClientController(&clientSim);
    CCANopenBus master;
    CCANopenBus bridgeClientBus;
    master.setController(&masterController);
    bridgeClientBus.setController(&bridgeClientController);
    ASSERT_EQ(master.connectToNetwork(BAUDRATE_1000K), 0);
    ASSERT_EQ(bridgeClientBus.connectToNetwork(BAUDRATE_1000K), 0);

    CSDOBridge bridge;
    bridge.setClientBus(&bridgeClientBus);
    bridge.setServerBus(&bridgeServerBus);
    bridge.connect(NODE, 20);
    EXPECT_EQ(bridge.clientToServerTxCanID(), 0x614u);

    CSDOClient client(20, SDO_TIMEOUT_MS);
    master.addListener(client);
    std::uint32_t deviceType = 0;
    EXPECT_EQ(client.readObjDicEntry(&deviceType, 4, 0x1000, 0, true), 0);
    EXPECT_EQ(deviceType, 0x012Du);
    const char text[] = "through the bridge";
    EXPECT_EQ(client.writeObjDicEntry(text, sizeof(text), 0x2101, 0, false), 0);
    EXPECT_STREQ(node.name, text);

    bridge.disconnect();
    client.setSdoTransferTimeout(200);
    EXPECT_NE(client.readObjDicEntry(&deviceType, 4, 0x1000, 0, true), 0) << "nothing forwarded once disconnected";
    master.removeListener(client);
    master.close();
    bridgeClientBus.close();
    bridgeServerBus.close();
}

} // namespace LocalNodeEndToEndTests
