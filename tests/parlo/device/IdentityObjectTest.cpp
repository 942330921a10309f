/*
 * Checks reading the identity object 1018h of a simulated node 5 into a value object, and what
 * that object holds when the read fails. The values come either through an SDO client that the
 * test files on the master bus, or through readFromNode(), which puts a client of its own on the
 * bus for the duration of the read. Both ways need the answers on 585h, so several tests check
 * that a node already filed there gets its place back. Clients and nodes are taken off the bus
 * before they go out of scope.
 */
#include "parlo/device/IdentityObject.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/device/RemoteNode.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/support/parlo/PeerNetwork.h"
#include "tests/support/parlo/PeerSdoTimeouts.h"
#include "zub/PollingTimer.h"

#include <gtest/gtest.h>

namespace {

using Zub::CIdentityObject;

class IdentityObjectTest : public ::testing::Test
{
protected:
    IdentityObjectTest() : net({5}) {}
    void SetUp() override
    {
        ASSERT_TRUE(net.connect());
        peer().setU32(0x1018, 1, 0x0000009A);
        peer().setU32(0x1018, 2, 0x00031234);
        peer().setU32(0x1018, 3, 0x00010002);
        peer().setU32(0x1018, 4, 0x12345678);
    }
    ParloTest::CTestSdoServer& peer() { return net.peer(0); }
    ParloTest::CPeerNetwork net;
};

TEST_F(IdentityObjectTest, ReadsTheFourValuesByAClient)
{
    Zub::CSDOClient client(5, ParloTest::PEER_SDO_TIMEOUT_MS);
    // The client has to be on the bus before it reads, as the answers reach it from there.
    net.master().addListener(client);
    CIdentityObject identity;
    EXPECT_EQ(0, client.readIdentity(identity));
    EXPECT_EQ(0x9Au, identity.vendorId());
    EXPECT_EQ(0x31234u, identity.productCode());
    EXPECT_EQ(0x10002u, identity.revisionNumber());
    EXPECT_EQ(0x12345678u, identity.serialNumber());
    EXPECT_TRUE(identity.isValid());
    net.master().removeListener(client);
}

TEST_F(IdentityObjectTest, PartialReadKeepsWhatCameAndReportsOnce)
{
    // Subindexes 1, 2 and 4 can still be read, 3 is refused.
    peer().removeObject(0x1018, 3);
    Zub::CSDOClient client(5, ParloTest::PEER_SDO_TIMEOUT_MS);
    net.master().addListener(client);
    ParloTest::CDiagCapture log;
    // Starts with ones, so that a zero afterwards shows a cleared value and not one left
    // untouched. The serial number ends as 0 too, although the node has one.
    CIdentityObject identity(1, 1, 1, 1);
    EXPECT_EQ(-1036, identity.readFromSDOClient(client));
    EXPECT_EQ(0x9Au, identity.vendorId());
    EXPECT_EQ(0x31234u, identity.productCode());
    EXPECT_EQ(0u, identity.revisionNumber());
    EXPECT_EQ(0u, identity.serialNumber());
    EXPECT_EQ(1, log.countContaining("Return code  -1036 0x040c"));
    net.master().removeListener(client);
}

TEST_F(IdentityObjectTest, ReadFromNodeLeavesTheNodesOwnClientFiled)
{
    Zub::CRemoteNode node(5);
    node.setSdoTransferTimeout(ParloTest::PEER_SDO_TIMEOUT_MS);
    net.master().addListener(node);
    CIdentityObject identity;
    EXPECT_EQ(0, identity.readFromNode(5, &net.master(), ParloTest::PEER_SDO_TIMEOUT_MS));
    EXPECT_EQ(0x12345678u, identity.serialNumber());
    EXPECT_EQ(&node, net.master().listener(0x585));
    unsigned int value = 0;
    // The node's own client must still work after the other one has stood in for it, not just be
    // filed.
    EXPECT_EQ(0, node.readObjDicEntry(&value, 4, 0x1018, 2, true));
    EXPECT_EQ(0x31234u, value);
    net.master().removeListener(node);

    // With no listener filed beforehand, nothing may remain on 585h afterwards.
    CIdentityObject alone;
    EXPECT_EQ(0, alone.readFromNode(5, &net.master(), ParloTest::PEER_SDO_TIMEOUT_MS));
    EXPECT_EQ(nullptr, net.master().listener(0x585));
}

TEST_F(IdentityObjectTest, NodeClientTransfersWaitWhileAnotherClientStandsIn)
{
    Zub::CRemoteNode node(5);
    node.setSdoTransferTimeout(ParloTest::PEER_SDO_TIMEOUT_MS);
    net.master().addListener(node);
    // Both threads count failures here, and the total is checked once after the join.
    std::atomic<int> wrong{0};
    // Uploads through the node's client while the loop below keeps replacing it on the bus. A
    // transfer that did not wait would lose its answer or take one meant for the other client.
    std::thread reader([&] {
        for (int i = 0; i < 20; ++i) {
            unsigned int value = 0;
            if (node.readObjDicEntry(&value, 4, 0x1018, 4, true) != 0 || value != 0x12345678u)
                ++wrong;
        }
    });
    for (int i = 0; i < 10; ++i) {
        CIdentityObject identity;
        if (identity.readFromNode(5, &net.master(), ParloTest::PEER_SDO_TIMEOUT_MS) != 0 ||
            identity.vendorId() != 0x9Au)
            ++wrong;
    }
    // The thread uses node, so it must end before node is taken off the bus and destroyed.
    reader.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(&node, net.master().listener(0x585));
    net.master().removeListener(node);
}

// Without a time-out of its own each upload waits the SDO default, 200 ms:
// a node that does not answer fails the read with -1027 after at least that
// long (a stall only makes it longer), and its own client is filed again.
TEST_F(IdentityObjectTest, ReadFromANodeThatDoesNotAnswerTimesOutAfterTheDefault)
{
    Zub::CRemoteNode node(5);
    net.master().addListener(node);
    peer().script({ParloTest::CSdoStep{ParloTest::CSdoStep::SILENT}});
    ParloTest::CDiagCapture log;
    CIdentityObject identity(1, 1, 1, 1);
    // Started before the read, so the measured time covers the whole wait.
    const Zub::CPollingTimer started;
    EXPECT_EQ(-1027, identity.readFromNode(5, &net.master()));
    EXPECT_GE(started.elapsed(), Zub::CSDOClient::TRANSFER_TIMEOUT_DEFAULT);
    EXPECT_EQ(200u, Zub::CSDOClient::TRANSFER_TIMEOUT_DEFAULT);
    EXPECT_FALSE(identity.isValid());
    EXPECT_EQ(0u, identity.serialNumber());
    EXPECT_EQ(1, log.countContaining("Return code  -1027"));
    EXPECT_EQ(&node, net.master().listener(0x585));
    net.master().removeListener(node);
}

TEST(IdentityObjectValueTest, Validity)
{
    // A vendor without a product code is not valid, while revision and serial number may be 0.
    EXPECT_FALSE(CIdentityObject(5, 0, 1, 1).isValid());
    EXPECT_TRUE(CIdentityObject(5, 7, 0, 0).isValid());
    EXPECT_FALSE(CIdentityObject().isValid());
}

} // namespace
