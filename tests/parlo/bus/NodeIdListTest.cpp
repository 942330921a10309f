/*
 * Checks a set of node ids from 0 to 127 that can be counted, walked in ascending order and
 * searched by range. A result of -1 means that there is no such id, since 0 is a valid member. Ids
 * of 128 and more are logged and change nothing.
 */
#include "parlo/bus/NodeIdList.h"

#include "tests/parlo/DiagCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects the ids with the list's own cursor: getFirstId() starts the walk and getNextId()
// continues it, so two walks over one list cannot be interleaved.
std::vector<short> iterate(Zub::INodeIdList& list)
{
    std::vector<short> ids;
    for (short id = list.getFirstId(); id != -1; id = list.getNextId())
        ids.push_back(id);
    return ids;
}

TEST(NodeIdListTest, NewListIsEmpty)
{
    Zub::CNodeIdListBitfield list;
    EXPECT_EQ(0, list.size());
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(-1, list.getFirstId());
    EXPECT_EQ(-1, list.getLowestNodeId());
    EXPECT_EQ(-1, list.getHighestNodeId());
}

TEST(NodeIdListTest, AddIterateAndRange)
{
    Zub::CNodeIdListBitfield list;
    // 3 is given twice but counted once.
    for (unsigned char id : {5, 3, 120, 3})
        list.addId(id);
    EXPECT_EQ(3, list.size());
    EXPECT_EQ((std::vector<short>{3, 5, 120}), iterate(list));
    EXPECT_EQ(-1, list.getNextId());
    EXPECT_EQ(5, list.getHighestNodeIdInRange(0, 100));
    EXPECT_EQ(5, list.getLowestNodeIdInRange(4, 127));
    // 5 and 120 lie in 4 to 127, 3 does not.
    EXPECT_EQ(2, list.getNoOfNodesInRange(4, 127));
    EXPECT_EQ(3, list.getLowestNodeId());
    EXPECT_EQ(120, list.getHighestNodeId());
    // 6 to 119 is exactly the gap between the members 5 and 120.
    EXPECT_EQ(-1, list.getLowestNodeIdInRange(6, 119));
    list.removeId(5);
    // Removing an absent id does nothing: the size falls from 3 to 2 once.
    list.removeId(5);
    EXPECT_EQ(2, list.size());
    EXPECT_FALSE(list.containsId(5));
    EXPECT_TRUE(list.containsId(120));
}

TEST(NodeIdListTest, BoundaryIdsAndWordEdges)
{
    Zub::CNodeIdListBitfield list;
    // Ids on both sides of each multiple of 32, plus the lowest and the highest id, where a slip
    // in word or bit position would show.
    for (unsigned char id : {0, 31, 32, 63, 64, 95, 96, 127})
        list.addId(id);
    EXPECT_EQ((std::vector<short>{0, 31, 32, 63, 64, 95, 96, 127}), iterate(list));
    Zub::CNodeIdListBitfield copy;
    list.getNodeIdBitfield(copy);
    EXPECT_EQ(8, copy.size());
    EXPECT_TRUE(copy.containsId(127));
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(-1, list.getFirstId());
}

TEST(NodeIdListTest, IdsOf128AndMoreAreLoggedAndLeftOut)
{
    ParloTest::CDiagCapture log;
    Zub::CNodeIdListBitfield list;
    list.addId(128);
    list.addId(255);
    list.removeId(200);
    EXPECT_FALSE(list.containsId(130));
    EXPECT_EQ(0, list.size());
    // One record for each of the two adds, the removal and the query.
    EXPECT_EQ(4, log.count("Assertion failed: nodeId < 128"));
    // A range may reach beyond 127; it simply finds no members there.
    EXPECT_EQ(-1, list.getHighestNodeIdInRange(0, 255));
    list.addId(127);
    EXPECT_EQ(127, list.getHighestNodeIdInRange(100, 255));
    EXPECT_EQ(1, list.getNoOfNodesInRange(0, 255));
}

} // namespace
