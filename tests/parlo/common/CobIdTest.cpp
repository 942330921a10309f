/*
 * Checks three wrappers that pack several fields into one 32-bit value: a COB-ID, an object
 * dictionary key and a device type. Each is built from known bits, then read or changed field by
 * field, with raw values proving that neighbouring bits stay put.
 */
#include "parlo/common/CobId.h"
#include "parlo/common/DeviceTypeObject.h"
#include "parlo/common/ObjDicIndex.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(CobIdTest, ReadsTheCiA301Bits)
{
    // Bit 31 set means not valid, and bit 30 clear means RTR is allowed. The node number is the
    // low seven bits: 0x181 gives 1.
    const Zub::CCobId cob(0x80000181u);
    EXPECT_FALSE(cob.isValid());
    EXPECT_TRUE(cob.isRtrAllowed());
    EXPECT_FALSE(cob.is29BitId());
    EXPECT_EQ(0x181u, cob.getCanId());
    EXPECT_EQ(1, cob.nodeId());

    const Zub::CCobId ext(0x7234ABCDu);
    EXPECT_TRUE(ext.is29BitId());
    EXPECT_FALSE(ext.isRtrAllowed());
    EXPECT_TRUE(ext.isValid());
    EXPECT_EQ(0x1234ABCDu, ext.getCanId());
}

TEST(CobIdTest, SetCanIdReplacesOnlyTheIdentifierBitsAndBit29)
{
    Zub::CCobId cob(0x3FFFF800u);
    // An 11-bit identifier replaces only bits 0 to 10 and clears bit 29; bits 11 to 28 stay set.
    EXPECT_EQ(0x181u, cob.setCanId(0x181, false));
    EXPECT_EQ(0x1FFFF981u, cob.getValue());

    Zub::CCobId zero;
    EXPECT_EQ(0x12345678u, zero.setCanId(0xF2345678u, true));
    EXPECT_EQ(0x32345678u, zero.getValue());
}

TEST(CobIdTest, ValidAndRtrSetters)
{
    Zub::CCobId cob(0x181);
    cob.setValid(false);
    cob.setRtrAllowed(false);
    EXPECT_EQ(0xC0000181u, cob.getValue());
    cob.setValid(true);
    cob.setRtrAllowed(true);
    EXPECT_EQ(0x181u, cob.getValue());
    cob.rData() = 0x85;
    EXPECT_EQ(0x85u, cob.getCanId());
}

TEST(ObjDicIndexTest, PacksIndexAndSubIndexAndOrdersByValue)
{
    const Zub::CObjDicIndex key(0x1018, 3);
    EXPECT_EQ(0x10180003u, key.value());
    EXPECT_EQ(0x1018, key.index());
    EXPECT_EQ(3, key.subIndex());
    // Bits 8 to 15 belong to neither field and are dropped.
    EXPECT_EQ(0x10180003u, Zub::CObjDicIndex::fromValue(0x1018FF03u).value());

    std::map<Zub::CObjDicIndex, int> ordered{{{0x6000, 1}, 3}, {{0x1000, 0}, 1}, {{0x1000, 2}, 2}};
    auto it = ordered.begin();
    EXPECT_EQ(1, (it++)->second);
    EXPECT_EQ(2, (it++)->second);
    EXPECT_EQ(3, it->second);
}

TEST(DeviceTypeObjectTest, SplitsProfileAndAdditionalInformation)
{
    const Zub::CDeviceTypeObject type(0x00040192u);
    EXPECT_EQ(0x0192, type.deviceProfileNumber());
    EXPECT_EQ(0x0004, type.additionalInformation());
    EXPECT_EQ(0x00040192u, static_cast<unsigned int>(type));
}

} // namespace
