/*
 * Feeds hand-built SDO messages to CRemoteObjDicEntry and checks where the bytes land, without a
 * bus or a node. An entry works on a buffer of its own or on one lent by the caller, and moves to
 * a growable one when an answer does not fit. Receiving starts with initDataStorage() and takes
 * each message through readFromSDO(); sending starts with initDataGathering() and fills messages
 * through writeToSDO().
 */
#include "parlo/objdic/RemoteObjDicEntry.h"

#include "parlo/sdo/SDOMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Zub::CRemoteObjDicEntry;
using Zub::CRemoteObjDicEntryList;
using Zub::CSDOMsg;

// The answer names 2000h sub 0, so the entries that read it are built for that object. Expedited
// data is limited to four bytes.
CSDOMsg expeditedAnswer(std::vector<unsigned char> data)
{
    CSDOMsg msg(0x585);
    msg.setInitiateUploadResp(0x2000, 0, static_cast<unsigned int>(data.size()));
    msg.setData(data.data(), static_cast<unsigned int>(data.size()), true);
    return msg;
}

// A segment carries no index or subindex, only up to seven data bytes, so the entry must place it
// by its own position in the transfer.
CSDOMsg segment(const unsigned char* data, unsigned int n)
{
    CSDOMsg msg(0x585);
    msg.setSegUploadResp();
    msg.setData(data, n, false);
    return msg;
}

TEST(RemoteObjDicEntryTest, ExpeditedAnswerLandsInTheCallersBuffer)
{
    unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    CRemoteObjDicEntry entry(buffer, 4, 0x2000, 0);
    entry.initDataStorage();
    CSDOMsg answer = expeditedAnswer({0x34, 0x12});
    entry.readFromSDO(answer);
    EXPECT_EQ(2u, entry.getDataSize());
    EXPECT_EQ(0x34, buffer[0]);
    EXPECT_EQ(0x12, buffer[1]);
    EXPECT_FALSE(entry.usesDynamicBuffer());
}

TEST(RemoteObjDicEntryTest, AnswerLargerThanTheCallersBufferMovesToAGrowableOne)
{
    unsigned char buffer[1] = {0xEE};
    CRemoteObjDicEntry entry(buffer, 1, 0x2000, 0);
    entry.initDataStorage();
    CSDOMsg answer = expeditedAnswer({1, 2, 3, 4});
    entry.readFromSDO(answer);
    EXPECT_EQ(4u, entry.getDataSize());
    EXPECT_TRUE(entry.usesDynamicBuffer());
    EXPECT_EQ(0, std::memcmp(entry.dataBuffer(), "\x01\x02\x03\x04", 4));
    // The answer did not fit, so not even its first byte went into the caller's buffer.
    EXPECT_EQ(0xEE, buffer[0]);
}

TEST(RemoteObjDicEntryTest, SegmentedUploadGrowsTo4096ThenDoubles)
{
    unsigned char small[4] = {};
    CRemoteObjDicEntry entry(small, 4, 0x1F50, 1);
    entry.initDataStorage();
    std::vector<unsigned char> sent;
    std::vector<unsigned int> capacities;
    unsigned int counter = 0;
    // 5000 bytes make 714 full segments and a last one of 2. The first 7 bytes already overflow
    // the 4-byte buffer, which gives 4096; after 585 segments 4095 bytes are stored, so the 586th
    // forces 8192.
    while (sent.size() < 5000) {
        unsigned char chunk[7];
        const unsigned int n = static_cast<unsigned int>(std::min<size_t>(7, 5000 - sent.size()));
        for (unsigned int i = 0; i < n; ++i)
            chunk[i] = static_cast<unsigned char>(counter++);
        sent.insert(sent.end(), chunk, chunk + n);
        CSDOMsg seg = segment(chunk, n);
        entry.readFromSDO(seg);
        if (capacities.empty() || capacities.back() != entry.getBufferSize())
            capacities.push_back(entry.getBufferSize());
    }
    EXPECT_EQ((std::vector<unsigned int>{4096, 8192}), capacities);
    ASSERT_EQ(5000u, entry.getDataSize());
    EXPECT_EQ(0, std::memcmp(entry.dataBuffer(), sent.data(), sent.size()));
}

TEST(RemoteObjDicEntryTest, ValueConversionsFollowTheDataSize)
{
    // One- and two-byte values are sign-extended by toInt32(), so FF FF is -1. Three bytes are
    // not: FF FF FF stays 16777215.
    unsigned char ffff[2] = {0xFF, 0xFF};
    const CRemoteObjDicEntry two(ffff, 2, 0x2000, 0);
    EXPECT_EQ(-1, two.toInt32());
    EXPECT_EQ(65535u, two.toUint32());

    unsigned char three[3] = {0xFF, 0xFF, 0xFF};
    const CRemoteObjDicEntry e3(three, 3, 0x2000, 0);
    EXPECT_EQ(16777215, e3.toInt32());
    EXPECT_EQ(16777215u, e3.toUint32());

    unsigned char one[1] = {0x80};
    const CRemoteObjDicEntry e1(one, 1, 0x2000, 0);
    EXPECT_EQ(-128, e1.toInt32());
    EXPECT_EQ(128u, e1.toUint32());

    // Only the first four bytes count, low byte first: 01 00 00 80 gives 80000001h.
    unsigned char six[6] = {1, 0, 0, 0x80, 7, 7};
    const CRemoteObjDicEntry e6(six, 6, 0x2000, 0);
    EXPECT_EQ(static_cast<int>(0x80000001u), e6.toInt32());

    const CRemoteObjDicEntry empty;
    EXPECT_EQ(0, empty.toInt32());
    EXPECT_EQ(0u, empty.toUint32());
}

TEST(RemoteObjDicEntryTest, WriteToSDOSendsSegmentsAndMarksTheLast)
{
    const unsigned char ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CRemoteObjDicEntry entry(ten, 10, 0x2000, 0);
    entry.initDataGathering();
    CSDOMsg seg(0x605);
    seg.setDownloadReqSeg();
    // The first segment takes bytes 0 to 6 and the return value is what remains, 10 - 7 = 3.
    EXPECT_EQ(3u, entry.writeToSDO(seg));
    EXPECT_EQ(0x00, seg[0]);
    EXPECT_EQ(6, seg[7]);
    seg.setDownloadReqSeg();
    seg.toggle();
    EXPECT_EQ(0u, entry.writeToSDO(seg));
    // 19h is the toggle bit 10h, plus 4 unused bytes shifted left by one (08h), plus 01h for the
    // last segment.
    EXPECT_EQ(0x19, seg[0]);
    EXPECT_EQ(7, seg[1]);
    EXPECT_EQ(0, seg[4]);
}

TEST(RemoteObjDicEntryTest, KeyParts)
{
    CRemoteObjDicEntry entry(4, 0x6041, 1);
    entry.setSubIndex(2);
    // The index fills the upper 16 bits and the subindex the low byte, so changing one leaves the
    // other as it was.
    EXPECT_EQ(0x60410002u, entry.indexSubindexKey());
    entry.setIndex(0x6042);
    EXPECT_EQ(0x60420002u, entry.indexSubindexKey());
    EXPECT_EQ(0x6042, entry.index());
    EXPECT_EQ(2, entry.subIndex());
    EXPECT_EQ(0x60420002u, entry.objDicIndex().value());
}

TEST(RemoteObjDicEntryTest, CopiesOwnTheirBuffersAndShareTheCallers)
{
    CRemoteObjDicEntry own(4, 0x2000, 1);
    unsigned char v[4] = {1, 2, 3, 4};
    own.writeData(v, 4);
    CRemoteObjDicEntry copy(own);
    // An entry built from a size owns its buffer, so the copy gets one of its own and the write of
    // 9 below cannot reach the original.
    EXPECT_NE(own.dataBuffer(), copy.dataBuffer());
    EXPECT_TRUE(copy == own);
    unsigned char w[1] = {9};
    copy.writeData(w, 1);
    EXPECT_EQ(1, own.dataBuffer()[0]);
    EXPECT_FALSE(copy == own);

    // A grown copy keeps its own growable buffer and cursor.
    unsigned char one[1] = {};
    CRemoteObjDicEntry grown(one, 1, 0x2000, 0);
    grown.initDataStorage();
    CSDOMsg answer = expeditedAnswer({5, 6, 7});
    grown.readFromSDO(answer);
    CRemoteObjDicEntry grownCopy;
    grownCopy = grown;
    EXPECT_TRUE(grownCopy.usesDynamicBuffer());
    EXPECT_NE(grown.dataBuffer(), grownCopy.dataBuffer());
    EXPECT_EQ(0, std::memcmp(grownCopy.dataBuffer(), "\x05\x06\x07", 3));

    unsigned char caller[2] = {1, 2};
    CRemoteObjDicEntry shared(caller, 2, 0x2000, 0);
    CRemoteObjDicEntry sharedCopy(shared);
    // A buffer lent by the caller is not duplicated: both entries point to it, so it must outlive
    // them both.
    EXPECT_EQ(shared.dataBuffer(), sharedCopy.dataBuffer());

    CRemoteObjDicEntry& self = own;
    own = self;
    EXPECT_EQ(1, own.dataBuffer()[0]);
}

TEST(RemoteObjDicEntryTest, ReadAndWriteDataClampToTheSizes)
{
    CRemoteObjDicEntry entry(2, 0x2000, 0);
    unsigned char src[4] = {1, 2, 3, 4};
    // Both directions copy the smaller of the entry's size and the caller's count, so dst[2] stays
    // untouched below.
    EXPECT_EQ(2, entry.writeData(src, 4));
    unsigned char dst[4] = {0, 0, 0, 0};
    EXPECT_EQ(2, entry.readData(dst, 4));
    EXPECT_EQ(0, dst[2]);
    EXPECT_EQ(1, entry.readData(dst, 1));
}

TEST(RemoteObjDicEntryListTest, FirstEntryOfAKeyIsFoundAndAllAreOwned)
{
    CRemoteObjDicEntryList list;
    EXPECT_EQ(nullptr, list.getItem(0));
    auto* a = new CRemoteObjDicEntry(2, 0x6041, 0);
    auto* b = new CRemoteObjDicEntry(4, 0x6064, 0);
    auto* c = new CRemoteObjDicEntry(2, 0x6041, 0);
    list.add(a);
    list.add(b);
    list.add(c);
    // The size is 2 after three add() calls, as 6041h sub 0 occurs twice, yet the second one can
    // still be fetched at position 2.
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ(a, list.find(0x6041, 0));
    EXPECT_EQ(c, list.getItem(2));
    EXPECT_EQ(nullptr, list.getItem(3));
    EXPECT_EQ(nullptr, list.find(0x6041, 1));
}

} // namespace
