/*
 * Checks an in-memory store of byte entries addressed by an index and a sub-index. Apart from the
 * check of the packed key, each case builds its own dictionary, writes raw bytes and reads them
 * back into a buffer filled beforehand, so that bytes the read leaves alone show by their fill
 * value. Together the cases fix three rules: a write replaces the whole entry, a read copies no
 * more than the smaller of the buffer and the entry, and a null pointer passes only with a size of
 * zero.
 */
#include "orlix/driver/sim/SimObjectDictionary.h"

#include "orlix/common/Exceptions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

using Orx::CSimObjectDictionary;
using Bytes = std::array<unsigned char, 8>;

TEST(SimObjectDictionary, KeyPacksIndexAboveSubIndex)
{
    // The index sits 16 bits up and the sub-index in the low bits, so 0x2001 and 1 give
    // 0x20010001. The last line takes both at their largest: bits 8 to 15 stay zero.
    EXPECT_EQ(0x20010001u, CSimObjectDictionary::key(0x2001, 1));
    EXPECT_EQ(0x00010000u, CSimObjectDictionary::key(0x0001, 0));
    EXPECT_EQ(0x00000001u, CSimObjectDictionary::key(0x0000, 1));
    EXPECT_EQ(0xFFFF00FFu, CSimObjectDictionary::key(0xFFFF, 0xFF));
}

TEST(SimObjectDictionary, ReadsBackWhatWasWritten)
{
    CSimObjectDictionary dictionary;
    const unsigned char written[4] = {1, 2, 3, 4};
    dictionary.writeObjDicEntry(written, 4, 0x2001, 1);
    unsigned char read[4] = {0, 0, 0, 0};
    dictionary.readObjDicEntry(read, 4, 0x2001, 1);
    EXPECT_EQ(0, std::memcmp(written, read, 4));
}

TEST(SimObjectDictionary, AShorterWriteReplacesTheEntryAndAReadCopiesOnlyWhatIsStored)
{
    CSimObjectDictionary dictionary;
    const unsigned char four[4] = {1, 2, 3, 4};
    const unsigned char two[2] = {9, 8};
    dictionary.writeObjDicEntry(four, 4, 0x2001, 1);
    dictionary.writeObjDicEntry(two, 2, 0x2001, 1);
    Bytes read;
    // Of the 8 bytes asked for only 2 are stored, so six keep the fill. Had the longer first write
    // left its tail, 3 and 4 would show up here.
    read.fill(0xAA);
    dictionary.readObjDicEntry(read.data(), 8, 0x2001, 1);
    EXPECT_EQ((Bytes{9, 8, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}), read);
}

TEST(SimObjectDictionary, AShortBufferGetsTheStartOfTheEntry)
{
    CSimObjectDictionary dictionary;
    const unsigned char four[4] = {1, 2, 3, 4};
    dictionary.writeObjDicEntry(four, 4, 0x6000, 0);
    Bytes read;
    read.fill(0);
    // The size passed bounds the copy: 2 of the 4 stored bytes arrive and the rest of the array
    // stays zero.
    dictionary.readObjDicEntry(read.data(), 2, 0x6000, 0);
    EXPECT_EQ((Bytes{1, 2, 0, 0, 0, 0, 0, 0}), read);
}

TEST(SimObjectDictionary, EntriesAreSeparatePerIndexAndSubIndex)
{
    CSimObjectDictionary dictionary;
    const unsigned char one[1] = {7};
    const unsigned char four[4] = {1, 2, 3, 4};
    dictionary.writeObjDicEntry(one, 1, 0x2001, 1);
    dictionary.writeObjDicEntry(four, 4, 0x2001, 2);
    // The packing keeps index 1 sub 0 and index 0 sub 1 apart.
    const unsigned char a[1] = {0x11};
    const unsigned char b[1] = {0x22};
    dictionary.writeObjDicEntry(a, 1, 0x0001, 0);
    dictionary.writeObjDicEntry(b, 1, 0x0000, 1);

    Bytes read;
    read.fill(0);
    dictionary.readObjDicEntry(read.data(), 8, 0x2001, 1);
    EXPECT_EQ((Bytes{7, 0, 0, 0, 0, 0, 0, 0}), read);
    read.fill(0);
    dictionary.readObjDicEntry(read.data(), 8, 0x2001, 2);
    EXPECT_EQ((Bytes{1, 2, 3, 4, 0, 0, 0, 0}), read);
    unsigned char x = 0;
    dictionary.readObjDicEntry(&x, 1, 0x0001, 0);
    EXPECT_EQ(0x11, x);
    // x still holds 0x11 here, so 0x22 can only come from this entry.
    dictionary.readObjDicEntry(&x, 1, 0x0000, 1);
    EXPECT_EQ(0x22, x);
}

TEST(SimObjectDictionary, AnEntryNeverWrittenOrWrittenEmptyLeavesTheBufferAlone)
{
    CSimObjectDictionary dictionary;
    Bytes read;
    read.fill(0x55);
    dictionary.readObjDicEntry(read.data(), 8, 0x1000, 0);
    EXPECT_EQ((Bytes{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}), read);

    const unsigned char four[4] = {1, 2, 3, 4};
    dictionary.writeObjDicEntry(four, 4, 0x1000, 0);
    // A write of size 0 may pass null. It empties the entry, so the four bytes just written are
    // gone and the next read copies nothing.
    dictionary.writeObjDicEntry(nullptr, 0, 0x1000, 0);
    dictionary.readObjDicEntry(read.data(), 8, 0x1000, 0);
    EXPECT_EQ((Bytes{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}), read);
}

TEST(SimObjectDictionary, RefusesANullPointerWithASize)
{
    CSimObjectDictionary dictionary;
    const unsigned char four[4] = {1, 2, 3, 4};
    // Stored first, so that the refused write has something it could damage and the refused read
    // something it could copy.
    dictionary.writeObjDicEntry(four, 4, 0x2000, 0);
    EXPECT_THROW(dictionary.writeObjDicEntry(nullptr, 4, 0x2000, 0), Orx::CNullPointerException);
    EXPECT_THROW(dictionary.readObjDicEntry(nullptr, 4, 0x2000, 0), Orx::CNullPointerException);
    EXPECT_NO_THROW(dictionary.readObjDicEntry(nullptr, 0, 0x2000, 0));
    // The refused write kept the entry.
    unsigned char read[4] = {0, 0, 0, 0};
    dictionary.readObjDicEntry(read, 4, 0x2000, 0);
    EXPECT_EQ(0, std::memcmp(four, read, 4));
}

} // namespace
