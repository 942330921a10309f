/*
 * Checks a wrapper that treats an unsigned integer as a set of flags, mostly with 32 bits and also
 * with 8 and 16. The tests read and write single bits, masks and shifted parts, and convert the
 * object back to its integer to compare the whole value. Bit numbers and shifts wrap at the width
 * of the type, while a bit count is limited to it. The parameterized test compares a current value
 * with an older one under a mask.
 */
#include "zub/HasFlags.h"

#include <gtest/gtest.h>

namespace {

using Flags32 = Zub::CHasFlags<unsigned int>;

TEST(HasFlagsTest, ReadingMasksAndBits)
{
    const Flags32 f(0x0000F0A5u);
    EXPECT_EQ(0x00A5, f.getBits(0xFFu));
    EXPECT_EQ(0xA0u, f.partValue(0xF0u));
    EXPECT_TRUE(f.isAnyBitSet(0x81u));
    EXPECT_FALSE(f.isAnyBitSet(0x0Au));
    EXPECT_TRUE(f.allBitsAreSet(0x85u));
    // 0x87 also asks for bit 1, which is clear in 0xA5.
    EXPECT_FALSE(f.allBitsAreSet(0x87u));
    EXPECT_TRUE(f.allBitsAreCleared(0x0F00u));
    EXPECT_EQ(1, f.getBitNo(0));
    EXPECT_EQ(0, f.getBitNo(1));
    EXPECT_TRUE(f.isBitNoSet(15));
    EXPECT_EQ(0xF0A5u, static_cast<unsigned int>(f));
}

TEST(HasFlagsTest, WritingBitsAndParts)
{
    Flags32 f;
    f.setBitNo(3, true);
    EXPECT_EQ(0x8u, static_cast<unsigned int>(f));
    f.setBitNo(3, false);
    EXPECT_EQ(0u, static_cast<unsigned int>(f));
    f.switchBitNo(31);
    EXPECT_EQ(0x80000000u, static_cast<unsigned int>(f));
    f.clearBitNo(31);
    f.setBits(0xF0u, true);
    f.setBits(0x30u, false);
    EXPECT_EQ(0xC0u, static_cast<unsigned int>(f));
    f.switchBits(0xFFu);
    EXPECT_EQ(0x3Fu, static_cast<unsigned int>(f));

    Flags32 p(0xFFFFFFFFu);
    // Replaces the four bits from bit 8 upward, so only the F at that place turns into 5.
    p.setPart(0x5u, 0xFu, 8);
    EXPECT_EQ(0xFFFFF5FFu, static_cast<unsigned int>(p));
    EXPECT_EQ(0x5u, p.getPart(0xFu, 8));
    p.setPartBits(0x1Fu, 3, 4); // value wider than the count: only 3 bits land
    EXPECT_EQ(0xFFFFF5FFu, static_cast<unsigned int>(p));
    // Clears bits 4 to 6 only; bit 7 stays set, which turns FF into 8F.
    p.setPartBits(0x0u, 3, 4);
    EXPECT_EQ(0xFFFFF58Fu, static_cast<unsigned int>(p));
    EXPECT_EQ(0x0u, p.getPartBits(3, 4));
    // A count equal to the full width needs care, since shifting a 32-bit value by 32 is undefined
    // in C++.
    EXPECT_EQ(0xFFFFFFFFu, Flags32(0xFFFFFFFFu).getPartBits(32, 0));
    EXPECT_EQ(0u, Flags32(0xFFFFFFFFu).getPartBits(0, 0));
}

TEST(HasFlagsTest, BitNumbersAndShiftsWrapAtTheWidth)
{
    Flags32 f;
    f.setBitNo(33, true); // bit 1
    EXPECT_EQ(0x2u, static_cast<unsigned int>(f));
    EXPECT_EQ(0x2u, f.getPart(0xFFu, 32));
    EXPECT_EQ(0x1u, f.getPart(0xFFu, -31)); // -31 mod 32 = 1

    Zub::CHasFlags<unsigned char> b;
    b.setBitNo(9, true); // bit 1 of a byte
    EXPECT_EQ(0x2u, static_cast<unsigned char>(b));
    // 14 mod 8 = 6, so 0x3 lands as 0xC0 beside the 0x02 already set.
    b.setPart(0x3u, 0x3u, 14); // shift 6
    EXPECT_EQ(0xC2u, static_cast<unsigned char>(b));

    Zub::CHasFlags<unsigned short> w(0x8000u);
    EXPECT_TRUE(w.isBitNoSet(31)); // bit 15
    // The count does not wrap: 40 mod 16 = 8 would give only 0xFF.
    EXPECT_EQ(0xFFFFu, static_cast<unsigned short>(Zub::CHasFlags<unsigned short>(0xFFFFu).getPartBits(40, 0)));
}

struct ChangeCase
{
    unsigned int now;
    unsigned int old;
    unsigned int mask;
    bool anyChanged;
    bool allChanged;
    bool switchedOn;
    bool switchedOff;
};

class HasFlagsChangeTest : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(HasFlagsChangeTest, ComparesWithThePreviousValue)
{
    const ChangeCase& c = GetParam();
    const Flags32 now(c.now);
    const Flags32 old(c.old);
    EXPECT_EQ(c.anyChanged, now.hasAnyBitChanged(c.mask, old));
    EXPECT_EQ(c.allChanged, now.hasAllBitsChanged(c.mask, old));
    EXPECT_EQ(c.switchedOn, now.hasAllBitsSwitchedOn(c.mask, old));
    EXPECT_EQ(c.switchedOff, now.hasAllBitsSwitchedOff(c.mask, old));
}

// Bits outside the mask are ignored, as in the first case. In the fourth, 0x02 becomes 0x01: both
// bits changed, but in opposite directions, so neither switched-on nor switched-off holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, HasFlagsChangeTest,
    ::testing::Values(ChangeCase{0x0Fu, 0x03u, 0x03u, false, false, false, false},
                      ChangeCase{0x0Cu, 0x0Fu, 0x03u, true, true, false, true},
                      ChangeCase{0x03u, 0x00u, 0x03u, true, true, true, false},
                      ChangeCase{0x01u, 0x02u, 0x03u, true, true, false, false},
                      ChangeCase{0x01u, 0x00u, 0x03u, true, false, false, false}));

TEST(HasFlagsTest, SingleBitChange)
{
    const Flags32 now(0x10u);
    EXPECT_TRUE(now.hasBitNoChanged(4, Flags32(0u)));
    EXPECT_FALSE(now.hasBitNoChanged(3, Flags32(0u)));
    EXPECT_TRUE(now.hasBitNoChanged(36, Flags32(0u))); // 36 mod 32 = 4
}

} // namespace
