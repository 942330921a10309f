/*
 * Tests the hex digit helpers, an 8-bit CRC, a CRC routine that takes its generator as an
 * argument, a bit counter and the byte order of the target. The generic CRC is checked in three
 * ways: against known check values, against a slow long division written here, and by the rule
 * that a message followed by its own CRC leaves 0. The division takes the width separately, so it
 * can serve generators from width 1 to 16 and long inputs alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zub/BitUtils.h"
#include "zub/Crc.h"
#include "zub/StringUtils.h"

namespace {

// The pointer borrows the string's buffer, so the string must stay alive and unmodified while it
// is used.
const uint8_t* bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(StringUtils, HexToIntAcceptsBothCasesAndRejectsOthers)
{
    // The rejected characters sit right at the edges of the valid ranges: / and : around the
    // digits, @ and G around the capitals, ` and g around the small letters. 0xE4 is negative
    // where char is signed and must still give -1.
    const struct { char c; int value; } cases[] = {
        {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
        {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1},
        {static_cast<char>(0xE4), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zub::String::HexToInt(c.c), c.value) << "character code " << int(c.c);
}

TEST(StringUtils, LNibbleToHexUsesLowFourBitsInUpperCase)
{
    // The high nibble is dropped: 0x3A leaves 0xA, hence 'A'.
    EXPECT_EQ(Zub::String::LNibbleToHex(0x3A), 'A');
    EXPECT_EQ(Zub::String::LNibbleToHex(0x00), '0');
    EXPECT_EQ(Zub::String::LNibbleToHex(0x09), '9');
    EXPECT_EQ(Zub::String::LNibbleToHex(static_cast<char>(0xFF)), 'F');
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(Zub::String::HexToInt(Zub::String::LNibbleToHex(static_cast<char>(v))), v);
}

TEST(Crc8, MaximCheckValueAndEmptyInput)
{
    const std::string check = "123456789";
    EXPECT_EQ(Zub::crc8(bytes(check), 9), 0xA1);
    EXPECT_EQ(Zub::crc8(bytes(check), 0), 0);
    // A null pointer gives 0 even with a length of 5, so nothing is read through it.
    EXPECT_EQ(Zub::crc8(nullptr, 5), 0);
}

TEST(Crc8, DallasRomCodeEndsInItsCrc)
{
    // A 1-Wire ROM code carries the CRC of its first seven bytes in the
    // eighth, so the CRC over all eight bytes is 0.
    const uint8_t rom[] = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00};
    const uint8_t crc = Zub::crc8(rom, 7);
    EXPECT_EQ(crc, 0xA2);
    std::vector<uint8_t> full(rom, rom + 7);
    full.push_back(crc);
    EXPECT_EQ(Zub::crc8(full.data(), 8), 0);
}

TEST(SimpleCrc16, CheckValuesOfSeveralGenerators)
{
    const std::string check = "123456789";
    // The generator includes its top term, whose position sets the width: 0x11021 has bit 16 as
    // its highest and gives a 16-bit CRC, 0x107 has bit 8 and gives an 8-bit one.
    const struct { uint32_t generator; uint16_t crc; } cases[] = {
        {0x11021u, 0x31C3},  // CRC-16/XMODEM, the SDO block transfer CRC
        {0x18005u, 0xFEE8},  // CRC-16/UMTS (plain MSB-first, init 0)
        {0x107u, 0xF4},      // CRC-8/SMBUS
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zub::simpleCRC16(bytes(check), 9, c.generator), c.crc) << std::hex << c.generator;
}

// Straight bit-by-bit long division, independent of the implementation's
// register handling, to check the narrow widths.
uint32_t referenceRemainder(const std::vector<uint8_t>& msg, uint32_t generator, int width)
{
    uint64_t rem = 0;
    for (uint8_t byte : msg) {
        for (int bit = 7; bit >= 0; --bit) {
            rem = (rem << 1) | ((byte >> bit) & 1u);
            // Once bit width is set, the XOR clears it with the generator's own top bit, so rem
            // stays below 2^width. With generator 0x13 and width 4, a remainder of 0x9 and a next
            // bit of 1 give 0x13, which the XOR turns into 0.
            if (rem & (uint64_t(1) << width))
                rem ^= generator;
        }
    }
    // Append width zero bits (the augmented message).
    for (int i = 0; i < width; ++i) {
        rem <<= 1;
        if (rem & (uint64_t(1) << width))
            rem ^= generator;
    }
    return static_cast<uint32_t>(rem);
}

TEST(SimpleCrc16, NarrowGeneratorsMatchLongDivision)
{
    const std::vector<uint8_t> msg = {0x31, 0x32, 0x33, 0xFF, 0x00, 0x80, 0x5A};
    // Each width must be the position of the generator's highest set bit, such as 14 for 0x4599,
    // or the reference divides wrongly.
    const struct { uint32_t generator; int width; } cases[] = {
        {0x3u, 1}, {0x13u, 4}, {0x25u, 5}, {0x107u, 8}, {0x11021u, 16}, {0x18BB7u, 16}, {0x4599u, 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zub::simpleCRC16(msg.data(), int(msg.size()), c.generator),
                  referenceRemainder(msg, c.generator, c.width))
            << std::hex << c.generator;
}

// Long inputs take the byte-wise path; generators alternate on one thread,
// so each call must use its own generator's remainders.
TEST(SimpleCrc16, LongInputsMatchLongDivision)
{
    std::vector<uint8_t> msg(5000);
    // A fixed seed makes the data the same on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the bytes come from bits 16 to 23 because the low bits
    // of such a generator repeat quickly.
    uint32_t seed = 12345;
    for (uint8_t& b : msg) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    // 0x11021 comes back after other generators, so remainders left over from a previous call
    // would show up as a wrong CRC.
    const struct { uint32_t generator; int width; } cases[] = {
        {0x11021u, 16}, {0x107u, 8}, {0x18BB7u, 16}, {0x4599u, 14}, {0x11021u, 16}, {0x13u, 4},
    };
    for (int length : {64, 65, 889, 5000})
        for (const auto& c : cases)
            EXPECT_EQ(Zub::simpleCRC16(msg.data(), length, c.generator),
                      referenceRemainder(std::vector<uint8_t>(msg.begin(), msg.begin() + length), c.generator,
                                         c.width))
                << std::hex << c.generator << std::dec << " over " << length;
}

TEST(SimpleCrc16, AppendedCrcGivesZeroRemainder)
{
    // What the SDO block transfer relies on: the receiver recomputes the CRC of
    // the data and compares; appending the CRC big-endian gives 0.
    std::vector<uint8_t> msg = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    const uint16_t crc = Zub::simpleCRC16(msg.data(), int(msg.size()), 0x11021u);
    // The high byte goes first because the division takes the most significant bits first.
    msg.push_back(uint8_t(crc >> 8));
    msg.push_back(uint8_t(crc));
    EXPECT_EQ(Zub::simpleCRC16(msg.data(), int(msg.size()), 0x11021u), 0);
}

TEST(SimpleCrc16, DegenerateInputGivesZero)
{
    const std::string check = "123456789";
    EXPECT_EQ(Zub::simpleCRC16(bytes(check), 0, 0x11021u), 0);
    // The length is signed, so a negative one must be treated as empty instead of turning into a
    // huge count.
    EXPECT_EQ(Zub::simpleCRC16(bytes(check), -4, 0x11021u), 0);
    EXPECT_EQ(Zub::simpleCRC16(nullptr, 9, 0x11021u), 0);
    EXPECT_EQ(Zub::simpleCRC16(bytes(check), 9, 0u), 0);       // no generator
    // The generator 1 has only bit 0, leaving no remainder bits; 0x21021 below has bit 17 on top,
    // more than the 16-bit result can hold.
    EXPECT_EQ(Zub::simpleCRC16(bytes(check), 9, 1u), 0);       // width 0
    EXPECT_EQ(Zub::simpleCRC16(bytes(check), 9, 0x21021u), 0); // width 17
}

TEST(BitCount, CountsSetBits)
{
    // The mixed value 0x12345678 adds up nibble by nibble: 1+1+2+1+2+2+3+1 = 13.
    const struct { uint32_t value; int bits; } cases[] = {
        {0u, 0}, {0xFFFFFFFFu, 32}, {1u, 1}, {0x80000000u, 1}, {0x55555555u, 16},
        {0xAAAAAAAAu, 16}, {0x0F0F0F0Fu, 16}, {0x12345678u, 13}, {0xFFFF0000u, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zub::bitCount(c.value), c.bits) << std::hex << c.value;
}

TEST(Endianness, TargetIsLittleEndian)
{
    // This pins the build target, not just the function: on a big-endian machine the test is
    // expected to fail.
    EXPECT_EQ(Zub::endianness(), 1234);
}

} // namespace
