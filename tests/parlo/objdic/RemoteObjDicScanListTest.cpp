/*
 * Scans two simulated nodes, 2 and 5, over SDO. A scan list is built from a template of entries
 * and a set of node ids and holds separate entries per node; scan() uploads their values node by
 * node and ends at the first error, leaving the values of later nodes at zero. A node's own SDO
 * client listens on the same answer id as the scan, so the tests also check who is registered on
 * the bus afterwards.
 */
#include "parlo/objdic/RemoteObjDicScanList.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/NodeIdList.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "tests/support/parlo/PeerNetwork.h"
#include "tests/support/parlo/PeerSdoTimeouts.h"
#include "zub/PollingTimer.h"

#include <gtest/gtest.h>

namespace {

using Zub::CRemoteObjDicEntry;
using Zub::CRemoteObjDicEntryList;
using Zub::CRemoteObjDicScanList;

class RemoteObjDicScanListTest : public ::testing::Test
{
protected:
    RemoteObjDicScanListTest() : net({2, 5})
    {
        tmpl.add(new CRemoteObjDicEntry(4, 0x1000, 0));
        tmpl.add(new CRemoteObjDicEntry(4, 0x1018, 1));
        // Added in descending order, while the scan list starts with node 2.
        ids.addId(5);
        ids.addId(2);
    }
    void SetUp() override
    {
        ASSERT_TRUE(net.connect());
        for (std::size_t i = 0; i < 2; ++i) {
            // Each node gets its own values, 192h and 195h for 1000h, so an answer filed under the
            // wrong node would show.
            net.peer(i).setU32(0x1000, 0, 0x190 + net.peer(i).nodeId());
            net.peer(i).setU32(0x1018, 1, 0x9A00 + net.peer(i).nodeId());
        }
    }
    ParloTest::CPeerNetwork net;
    CRemoteObjDicEntryList tmpl;
    Zub::CNodeIdListBitfield ids;
};

TEST_F(RemoteObjDicScanListTest, ScanReadsEveryNodesCopiesAndKeepsClientsFiled)
{
    Zub::CRemoteNode node5(5);
    net.master().addListener(node5);
    CRemoteObjDicScanList list(&tmpl, &ids);
    ASSERT_EQ(2, list.size());
    EXPECT_EQ(2, list[0].getNodeId());
    EXPECT_EQ(0, list.scan(&net.master(), ParloTest::PEER_SDO_TIMEOUT_MS));
    for (unsigned char id : {2, 5}) {
        CRemoteObjDicEntryList* entries = list.getScannedEntriesFromNode(id);
        ASSERT_NE(nullptr, entries);
        EXPECT_EQ(0x190u + id, entries->find(0x1000, 0)->toUint32());
        EXPECT_EQ(0x9A00u + id, entries->find(0x1018, 1)->toUint32());
    }
    // The template's entry is still zero, so the scan wrote to copies.
    EXPECT_EQ(0u, tmpl.getItem(0)->toUint32());
    // Answers of node 5 arrive on 580h + 5. Its client is registered there after the scan, and
    // node 2, which had none, is left without one.
    EXPECT_EQ(&node5, net.master().listener(0x585));
    EXPECT_EQ(nullptr, net.master().listener(0x582));
    // node5 ends with this body but the bus does not, so it is unregistered first.
    net.master().removeListener(node5);
}

TEST_F(RemoteObjDicScanListTest, UnknownNodesAndAFailingNode)
{
    CRemoteObjDicScanList list(&tmpl, &ids);
    EXPECT_EQ(nullptr, list.getScannedEntriesFromNode(7));
    CRemoteObjDicEntry extra(2, 0x6041, 0);
    EXPECT_FALSE(list.addEntryToScan(7, &extra));
    EXPECT_TRUE(list.addEntryToScan(2, &extra));
    EXPECT_EQ(3u, list.getScannedEntriesFromNode(2)->size());
    // Node 2 has no 6041h: the scan ends there and node 5 is not read.
    EXPECT_EQ(-1036, list.scan(&net.master(), ParloTest::PEER_SDO_TIMEOUT_MS));
    EXPECT_EQ(0u, list.getScannedEntriesFromNode(5)->find(0x1000, 0)->toUint32());
}

// Without a time-out of its own each upload waits the SDO default, 200 ms: a
// node that does not answer ends the scan with -1027 after at least that long
// (a stall only makes it longer), the node after it is not read, and the
// node's own client gets its answers again.
TEST_F(RemoteObjDicScanListTest, ANodeThatDoesNotAnswerEndsTheScanAfterTheDefaultTimeout)
{
    Zub::CRemoteNode node2(2);
    node2.setSdoTransferTimeout(ParloTest::PEER_SDO_TIMEOUT_MS);
    net.master().addListener(node2);
    // One silent step, used up by the scan's first request to node 2; the direct read further down
    // is answered again.
    net.peer(0).script({ParloTest::CSdoStep{ParloTest::CSdoStep::SILENT}});
    CRemoteObjDicScanList list(&tmpl, &ids);
    const Zub::CPollingTimer started;
    EXPECT_EQ(-1027, list.scan(&net.master()));
    EXPECT_GE(started.elapsed(), Zub::CSDOClient::TRANSFER_TIMEOUT_DEFAULT);
    EXPECT_EQ(200u, Zub::CSDOClient::TRANSFER_TIMEOUT_DEFAULT);
    EXPECT_TRUE(net.peer(1).requests().empty());
    EXPECT_EQ(0u, list.getScannedEntriesFromNode(5)->find(0x1000, 0)->toUint32());
    EXPECT_EQ(&node2, net.master().listener(0x582));
    unsigned int value = 0;
    EXPECT_EQ(0, node2.readObjDicEntry(&value, 4, 0x1000, 0, true));
    EXPECT_EQ(0x192u, value);
    net.master().removeListener(node2);
}

TEST(RemoteObjDicScanListValueTest, EmptyNodeListGivesAnEmptyList)
{
    Zub::CNodeIdListBitfield none;
    CRemoteObjDicScanList list(&none);
    EXPECT_EQ(0, list.size());
    // With no node to read, the null bus does not matter and the scan succeeds.
    EXPECT_EQ(0, list.scan(nullptr));
}

} // namespace
