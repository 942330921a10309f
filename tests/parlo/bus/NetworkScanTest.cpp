/*
 * Runs the bus's object dictionary access, its network scans and its boot-up detection against
 * simulated peers. Each operation may need an SDO client or a heartbeat listener for a node, and
 * may find one already filed on the bus. The tests therefore check two things: the result, and
 * that the bus's listener table afterwards is as it was before, with no temporary client left and
 * a node's own client still in its slot.
 */
#include "parlo/bus/CANopenBus.h"

#include "parlo/bus/NetworkScanList.h"
#include "parlo/bus/NodeIdList.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/guard/HeartbeatConsumer.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/PeerNetwork.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps the reports in calling order. The ids are widened to int, so that they compare and print
// as numbers and not as characters.
class CScanEvents : public Zub::INetworkScanEventHandler
{
public:
    void handleScanEvent(unsigned char id, bool found) override { events.push_back({id, found}); }
    std::vector<std::pair<int, bool>> events;
};

class BusObjDicTest : public ::testing::Test
{
protected:
    // One peer with node id 2. peer() takes the position in this list, so node 2 is peer(0).
    BusObjDicTest() : net({2}) {}
    void SetUp() override
    {
        ASSERT_TRUE(net.connect());
        net.peer(0).setU32(0x1000, 0, 0x00020192);
    }
    ParloTest::CPeerNetwork net;
};

TEST_F(BusObjDicTest, ReadByNodeIdRunsOnTheFiledClientWithTheGivenTimeout)
{
    Zub::CRemoteNode node(2);
    node.setSdoTransferTimeout(3000);
    // Files the node's SDO client under 0x582, that is 0x580 plus node id 2, where the peer's
    // answers arrive.
    net.master().addListener(node);
    unsigned int value = 0;
    EXPECT_EQ(0, net.master().readObjDicEntry(2, 1000u, &value, 4, 0x1000, 0, true));
    EXPECT_EQ(0x00020192u, value);
    // The call ran with 1000 ms on the node's client; its own 3000 ms must be back afterwards.
    EXPECT_EQ(3000u, node.getSdoTransferTimeout());
    EXPECT_EQ(&node, net.master().listener(0x582));
    // The borrowed time-out is in force: an answer after 300 ms is too late
    // for 50 ms, not for the client's own 3000 ms.
    net.peer(0).script({ParloTest::CSdoStep{ParloTest::CSdoStep::LATE, 300}});
    EXPECT_EQ(-1027, net.master().readObjDicEntry(2, 50u, &value, 4, 0x1000, 0, true));
    // The client's own time-out is put back on the failing path as well.
    EXPECT_EQ(3000u, node.getSdoTransferTimeout());
    // The node is a local and goes before the fixture's network, so it is taken off the bus first.
    net.master().removeListener(node);
}

TEST_F(BusObjDicTest, ReadAndWriteByNodeIdWithoutAClientLeaveNoListener)
{
    const unsigned int written = 0x11223344;
    EXPECT_EQ(0, net.master().writeObjDicEntry(2, Zub::SDO_TIMEOUT_DEFAULT, &written, 4, 0x2000, 1, true));
    unsigned int value = 0;
    EXPECT_EQ(0, net.master().readObjDicEntry(2, Zub::SDO_TIMEOUT_PREOP, &value, 4, 0x2000, 1, true));
    EXPECT_EQ(written, value);
    // The transfers had no filed client to use; whatever served them must be gone from the answer
    // slot again.
    EXPECT_EQ(nullptr, net.master().listener(0x582));
}

TEST_F(BusObjDicTest, ScanNetworkReportsEveryIdAndFilesTheFoundOnes)
{
    Zub::CNetworkScanList list;
    CScanEvents handler;
    // Both ends of the range are included: 1, 2 and 3 are reported, while only the answering node
    // 2 enters the list.
    EXPECT_EQ(0, net.master().scanNetwork(list, &handler, 1, 3, 500));
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}, {2, true}, {3, false}}), handler.events);
    EXPECT_EQ(1, list.count());
    ASSERT_NE(nullptr, list.find(2));
    EXPECT_EQ(0x00020192u, list.find(2)->deviceType().value());
    // The answer identifiers of nodes 1 to 3, which must have no client left, also for the two
    // that did not answer.
    for (unsigned int id : {0x581u, 0x582u, 0x583u})
        EXPECT_EQ(nullptr, net.master().listener(id));
}

TEST_F(BusObjDicTest, ScanNetworkSkipsIdsBeyondTheNodeRange)
{
    ParloTest::CDiagCapture log;
    Zub::CNetworkScanList list;
    CScanEvents handler;
    // The end 200 is logged and cut to 127, so 126 and 127 are the only ids asked.
    EXPECT_EQ(0, net.master().scanNetwork(list, &handler, 126, 200, 50));
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{126, false}, {127, false}}), handler.events);
    EXPECT_EQ(1, log.countContaining("Assertion failed: nLastId < 128"));
    handler.events.clear();
    // A start behind the end is an empty range: no report, and still 0 as the result.
    EXPECT_EQ(0, net.master().scanNetwork(list, &handler, 5, 4, 50));
    EXPECT_TRUE(handler.events.empty());
}

TEST_F(BusObjDicTest, ScanKeepsANodesOwnClient)
{
    Zub::CRemoteNode node(2);
    net.master().addListener(node);
    Zub::CNetworkScanList list;
    // The handler may be null. Node 2 already has a client in the slot the scan needs, and it must
    // be there again afterwards.
    EXPECT_EQ(0, net.master().scanNetwork(list, nullptr, 2, 2, 1000));
    EXPECT_EQ(&node, net.master().listener(0x582));
    unsigned int value = 0;
    EXPECT_EQ(0, node.readObjDicEntry(&value, 4, 0x1000, 0, true));
    net.master().removeListener(node);
}

TEST_F(BusObjDicTest, FastScanAsksEveryIdBelowTheEndAtOnce)
{
    Zub::CNetworkScanList list;
    // Forgets earlier frames, so that only the scan's requests are counted below.
    net.peer(0).clearFrames();
    // Here the end is left out, unlike in scanNetwork: 1 to 3 asks nodes 1 and 2.
    EXPECT_EQ(0, net.master().scanNetworkFast(list, nullptr, 1, 3, 1000));
    EXPECT_EQ(1, list.count());
    ASSERT_NE(nullptr, list.find(2));
    std::vector<unsigned int> asked;
    // Keeps the SDO requests, which use 0x600 plus the node id, and passes over other traffic such
    // as NMT.
    for (const auto& f : net.peer(0).frames())
        if (f.getID() >= 0x600 && f.getID() < 0x680)
            asked.push_back(f.getID());
    EXPECT_EQ((std::vector<unsigned int>{0x601, 0x602}), asked);
    EXPECT_EQ(nullptr, net.master().listener(0x581));
    EXPECT_EQ(nullptr, net.master().listener(0x582));
}

TEST(BootupDetectionTest, FindsThePeersThatBootAndRestoresTheirHeartbeatConsumers)
{
    // peer(0) is node 3 and peer(1) is node 6.
    ParloTest::CPeerNetwork net({3, 6});
    ASSERT_TRUE(net.connect());
    net.peer(0).setU32(0x1000, 0, 0x191);
    net.peer(1).setU32(0x1000, 0, 0x194);
    Zub::CRemoteNode node(6);
    node.replaceNodeStateListener(std::unique_ptr<Zub::CNodeStateListener>(new Zub::CHeartbeatConsumer(&node, 3000)));
    // Only the state listener is filed, under 0x706 = 0x700 + 6. Boot-up messages of node 6 arrive
    // on that same identifier, so detection has to share or borrow the slot.
    net.master().addListener(*node.nodeStateListener());
    net.peer(0).clearFrames();

    Zub::CNetworkScanList list;
    EXPECT_EQ(0, net.master().bootupAndDetectDevices(list, nullptr, nullptr, true, 1000, 1000));
    EXPECT_EQ(2, list.count());
    ASSERT_NE(nullptr, list.find(3));
    EXPECT_EQ(0x194u, list.find(6)->deviceType().value());
    // The first frame must be the NMT command 81 (reset node) with node 0, which addresses all
    // nodes.
    EXPECT_EQ("000#81 00", ParloTest::frameText(net.peer(0).frames().front()));
    EXPECT_EQ(node.nodeStateListener(), net.master().listener(0x706));
    // The consumer saw the boot-up that detection took over.
    EXPECT_EQ(1u, static_cast<Zub::CHeartbeatConsumer*>(node.nodeStateListener())->heartbeatsReceived());
    // Taken off before node, which owns the listener, goes out of scope.
    net.master().removeListener(*node.nodeStateListener());
}

} // namespace
