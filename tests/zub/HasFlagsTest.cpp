#include "zub/HasFlags.h"

#include <gtest/gtest.h>

namespace {

using Flags = Zub::CHasFlags<unsigned int>;

TEST(HasFlagsTest, ReadsBitsAndMasks)
{
    const Flags flags(0xA5u);
    EXPECT_EQ(static_cast<unsigned int>(flags), 0xA5u);
    EXPECT_EQ(flags.getBits(0x0Fu), 0x05);
    EXPECT_EQ(flags.partValue(0xF0u), 0xA0u);
    EXPECT_TRUE(flags.isAnyBitSet(0x03u));
    EXPECT_FALSE(flags.isAnyBitSet(0x02u));
    EXPECT_TRUE(flags.allBitsAreSet(0x05u));
    EXPECT_FALSE(flags.allBitsAreSet(0x07u));
    EXPECT_TRUE(flags.allBitsAreCleared(0x5Au));
    EXPECT_FALSE(flags.allBitsAreCleared(0x5Bu));
    EXPECT_EQ(flags.getBitNo(0), 1);
    EXPECT_EQ(flags.getBitNo(1), 0);
    EXPECT_TRUE(flags.isBitNoSet(7));
    EXPECT_EQ(Flags().getBits(~0u), 0);
}

TEST(HasFlagsTest, WritesBits)
{
    Flags flags;
    flags.setBitNo(3, true);
    EXPECT_EQ(flags, 0x08u);
    flags.setBits(0x30u, true);
    EXPECT_EQ(flags, 0x38u);
    flags.setBits(0x18u, false);
    EXPECT_EQ(flags, 0x20u);
    flags.clearBitNo(5);
    EXPECT_EQ(flags, 0u);
    flags.switchBitNo(31);
    EXPECT_EQ(flags, 0x80000000u);
    flags.switchBits(0x80000001u);
    EXPECT_EQ(flags, 0x1u);
    flags.setBitNo(0, false);
    EXPECT_EQ(flags, 0u);
}

TEST(HasFlagsTest, ReadsAndWritesParts)
{
    Flags flags(0x12345678u);
    EXPECT_EQ(flags.getPart(0xFFu, 8), 0x56u);
    EXPECT_EQ(flags.getPartBits(4, 12), 0x5u);
    flags.setPart(0xABu, 0xFFu, 8);
    EXPECT_EQ(flags, 0x1234AB78u);
    // Only the masked bits of the value are taken.
    flags.setPart(0x1FFu, 0x0Fu, 0);
    EXPECT_EQ(flags, 0x1234AB7Fu);
    flags.setPartBits(0x0u, 16, 16);
    EXPECT_EQ(flags, 0x0000AB7Fu);
    EXPECT_EQ(flags.getPartBits(32, 0), 0x0000AB7Fu);
    EXPECT_EQ(flags.getPartBits(0, 0), 0u);
}

TEST(HasFlagsTest, BitNumbersAndShiftsWrapAtTheWidth)
{
    Flags flags;
    flags.setBitNo(33, true);
    EXPECT_EQ(flags, 0x2u);
    EXPECT_TRUE(flags.isBitNoSet(65));
    EXPECT_EQ(flags.getPart(0xFFu, 32), 0x2u);
    flags.setPart(0x1u, 0x1u, 36);
    EXPECT_EQ(flags, 0x12u);
    EXPECT_EQ(flags.getPart(0xFFu, -28), 0x1u);

    Zub::CHasFlags<unsigned char> small(0x81u);
    EXPECT_TRUE(small.isBitNoSet(8 + 7));
    small.switchBitNo(8);
    EXPECT_EQ(small, 0x80u);
    EXPECT_EQ(small.getPartBits(8, 4), 0x08u);
    small.setPartBits(0xFu, 4, 4);
    EXPECT_EQ(small, 0xF0u);

    Zub::CHasFlags<unsigned short> word(0xFFFFu);
    word.setPartBits(0u, 16, 0);
    EXPECT_EQ(word, 0u);
}

TEST(HasFlagsTest, ComparesWithThePreviousState)
{
    const Flags old(0b0011u);
    const Flags now(0b0101u);
    EXPECT_TRUE(now.hasAnyBitChanged(0b0110u, old));
    EXPECT_FALSE(now.hasAnyBitChanged(0b1001u, old));
    EXPECT_TRUE(now.hasAllBitsChanged(0b0110u, old));
    EXPECT_FALSE(now.hasAllBitsChanged(0b0111u, old));
    EXPECT_TRUE(now.hasBitNoChanged(1, old));
    EXPECT_FALSE(now.hasBitNoChanged(0, old));
    EXPECT_TRUE(now.hasAllBitsSwitchedOn(0b0100u, old));
    EXPECT_FALSE(now.hasAllBitsSwitchedOn(0b0110u, old));
    EXPECT_TRUE(now.hasAllBitsSwitchedOff(0b0010u, old));
    EXPECT_FALSE(now.hasAllBitsSwitchedOff(0b0110u, old));
}

TEST(HasFlagsTest, CopiesAsAPlainValue)
{
    Flags a(7u);
    Flags b = a;
    b.clearBitNo(0);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 6u);
    a = b;
    EXPECT_EQ(a, 6u);
}

} // namespace
