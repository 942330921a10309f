/*
 * Checks the list that a network scan fills: devices in adding order, reachable by position or by
 * node id. A separate node-id list is kept in step, so adding, removing and clearing are checked
 * against both.
 */
#include "parlo/bus/NetworkScanList.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(NetworkScanListTest, EntriesInAddingOrderWithLookUp)
{
    Zub::CNetworkScanList list;
    EXPECT_EQ(0, list.count());
    EXPECT_TRUE(list.addDevice(0x00020192, 7));
    EXPECT_TRUE(list.addDevice(0x00000191, 2));
    EXPECT_TRUE(list.addDevice(0x000001A2, 40));
    EXPECT_EQ(3, list.count());
    EXPECT_EQ(3, list.getNoOfDevices());
    EXPECT_EQ(7, list.at(0)->nodeId());
    // The profile number is the low 16 bits of the device type: 0x00020192 gives 0x0192.
    EXPECT_EQ(0x0192, list[0]->deviceType().deviceProfileNumber());
    EXPECT_EQ(2, list[1]->nodeId());
    ASSERT_NE(nullptr, list.find(40));
    EXPECT_EQ(0x1A2u, list.find(40)->deviceType().value());
    EXPECT_EQ(nullptr, list.find(3));
    EXPECT_EQ(3, list.getNodeIdList()->size());
    // With three entries, position 3 is the first one outside.
    EXPECT_THROW(list.at(3), std::out_of_range);
    const Zub::CNetworkScanList& constList = list;
    EXPECT_THROW(constList[3], std::out_of_range);
}

TEST(NetworkScanListTest, RemoveMovesLaterEntriesUp)
{
    Zub::CNetworkScanList list;
    list.addDevice(1, 7);
    list.addDevice(2, 2);
    list.addDevice(3, 40);
    EXPECT_FALSE(list.removeDevice(9));
    EXPECT_EQ(3, list.count());
    // Removal goes by node id, not by position: 7 stood at position 0, so 2 and 40 move up to 0
    // and 1.
    EXPECT_TRUE(list.removeDevice(7));
    EXPECT_EQ(2, list.count());
    EXPECT_EQ(2, list[0]->nodeId());
    EXPECT_EQ(40, list[1]->nodeId());
    EXPECT_EQ(3u, list.find(40)->deviceType().value());
    EXPECT_EQ(nullptr, list.find(7));
    EXPECT_FALSE(list.getNodeIdList()->containsId(7));
    list.clear();
    EXPECT_EQ(0, list.count());
    EXPECT_EQ(nullptr, list.find(2));
    EXPECT_TRUE(list.getNodeIdList()->isEmpty());
}

TEST(NetworkScanListTest, SameNodeAddedTwiceKeepsOneEntry)
{
    Zub::CNetworkScanList list;
    list.addDevice(1, 5);
    // The second add overwrites the device type 1 with 9 instead of making another entry.
    list.addDevice(9, 5);
    EXPECT_EQ(1, list.count());
    EXPECT_EQ(9u, list.find(5)->deviceType().value());
    EXPECT_FALSE(list.addDevice(1, 200));
    EXPECT_EQ(1, list.count());
}

} // namespace
