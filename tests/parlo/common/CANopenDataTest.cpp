/*
 * Checks the CANopen helper functions: storage sizes by data type code, conversion between bit
 * rates and their enum, byte order handling, and the text form of SI units. The conversions that
 * can miss take a fallback from the caller, and the tests pass recognisable fallbacks to tell a
 * miss from a hit. Unit text is tested both as a whole and through the two lookup tables for units
 * and prefixes.
 */
#include "parlo/common/CANopenData.h"

#include "zub/CANopenSiUnit.h"
#include "zub/EnumStringMap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CANopenDataTest, StorageSizes)
{
    // A size of -1 means there is no size to report, so callers must test for it before using the
    // result as a byte count. Codes are plain ints, cast below, so that values such as 40 can be
    // tried.
    const struct
    {
        int type;
        long size;
    } cases[] = {{1, 1},  {2, 1},  {3, 2},  {4, 4},  {5, 1},  {6, 2},  {7, 4},  {8, 4},  {12, 8},
                 {13, 8}, {16, 4}, {17, 8}, {18, 8}, {19, 8}, {20, 8}, {21, 8}, {22, 4}, {24, 8},
                 {25, 8}, {26, 8}, {27, 8}, {0, -1}, {9, -1}, {10, -1}, {11, -1}, {14, -1}, {15, -1},
                 {23, -1}, {28, -1}, {40, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.size, Zub::sizeOfCANopenType(static_cast<Zub::eStdDataType>(c.type))) << "type " << c.type;
}

TEST(CANopenDataTest, BitRatesRoundTripAndFallBackToTheDefault)
{
    const unsigned short kbits[] = {10, 20, 50, 100, 125, 250, 500, 800, 1000};
    // Rates map to consecutive enum values from 1, so 10 gives 1 and 1000 gives 9; kbits must stay
    // in that order.
    for (int i = 0; i < 9; ++i) {
        const Zub::eBaudRate rate = Zub::CANBaudRate::fromKBitInteger(kbits[i], Zub::BAUDRATE_AUTO);
        EXPECT_EQ(i + 1, static_cast<int>(rate));
        EXPECT_EQ(kbits[i], Zub::CANBaudRate::toKBitInteger(rate, 0));
    }
    // An unlisted rate is not rounded to a neighbour: 1001 gives the fallback, not the enum value
    // for 1000.
    for (unsigned short odd : {0, 83, 1001})
        EXPECT_EQ(Zub::BAUDRATE_AUTO, Zub::CANBaudRate::fromKBitInteger(odd, Zub::BAUDRATE_AUTO));
    EXPECT_EQ(123, Zub::CANBaudRate::toKBitInteger(Zub::BAUDRATE_AUTO, 123));
    EXPECT_EQ(77, Zub::CANBaudRate::toKBitInteger(static_cast<Zub::eBaudRate>(0), 77));
}

TEST(CANopenDataTest, ByteOrderOnThisHostCopiesUnchanged)
{
    unsigned char data[4] = {1, 2, 3, 4};
    Zub::CANopen::adjustByteOrder(data, 4, Zub::ENDIAN_CANOPEN);
    // Expects untouched bytes, which presumes a little-endian host like CANopen itself. The cast
    // keeps the top byte's shift out of the sign bit of int.
    EXPECT_EQ(0x04030201u, data[0] | data[1] << 8 | data[2] << 16 | static_cast<unsigned>(data[3]) << 24);
    unsigned char copy[4] = {};
    Zub::CANopen::memcpySwap(copy, data, 4, Zub::ENDIAN_CANOPEN);
    EXPECT_EQ(0, std::memcmp(copy, data, 4));
}

// prefix is unsigned so a case can state the raw byte; the test casts it to signed, turning 0xFD
// into -3, the exponent of milli.
struct UnitCase
{
    unsigned char prefix;
    unsigned char numerator;
    unsigned char denominator;
    bool always;
    const char* text;
};

class SiUnitTextTest : public ::testing::TestWithParam<UnitCase>
{
};

TEST_P(SiUnitTextTest, Formats)
{
    const UnitCase& c = GetParam();
    const Zub::CCANopenSiUnit unit(static_cast<std::int8_t>(c.prefix), c.numerator, c.denominator);
    EXPECT_EQ(c.text, Zub::CANopen::siUnitToString(unit, c.always));
}

// Denominator 0x01 is dropped unless always is set, while an unknown one such as 0x99 prints as 1.
// Unknown prefixes and numerators add no text. The degree literal is split because the hex escape
// would otherwise swallow the C.
INSTANTIATE_TEST_SUITE_P(Units, SiUnitTextTest,
                         ::testing::Values(UnitCase{0xFD, 0x44, 0x01, false, "[ml]"},
                                           UnitCase{0xFD, 0x44, 0x47, false, "[ml/min]"},
                                           UnitCase{0x00, 0xFE, 0x47, false, "[rev/min]"},
                                           UnitCase{0x00, 0x44, 0x99, false, "[l/1]"},
                                           UnitCase{0xFD, 0x01, 0x01, true, "[mm/m]"},
                                           UnitCase{0x00, 0x00, 0x00, false, "[/]"},
                                           UnitCase{0x03, 0x4E, 0x01, false, "[bar]"},
                                           UnitCase{0xFA, 0x2D, 0x01, false, "[u\xC2\xB0" "C]"},
                                           UnitCase{0xF4, 0x99, 0x01, false, "[p]"}));

TEST(CANopenDataTest, TablesHoldEveryCode)
{
    // Code 0 legitimately maps to an empty string, so a missing entry needs a visible fallback to
    // be told apart.
    const std::string none("?");
    const struct
    {
        int code;
        const char* text;
    } units[] = {{0x00, ""},    {0x01, "m"},   {0x02, "kg"},  {0x03, "s"},  {0x04, "A"},   {0x05, "K"},
                 {0x06, "mol"}, {0x07, "cd"},  {0x10, "rad"}, {0x26, "V"},  {0x41, "deg"}, {0x44, "l"},
                 {0x47, "min"}, {0x48, "h"},   {0x4E, "bar"}, {0xFE, "rev"}};
    for (const auto& u : units)
        EXPECT_EQ(u.text, Zub::CANopen::siUnitStrings().toString(u.code, none)) << u.code;
    const struct
    {
        int code;
        const char* text;
    } prefixes[] = {{0x00, ""}, {0xFF, "d"}, {0xFE, "c"}, {0xFD, "m"}, {0xFA, "u"}, {0xF7, "n"}, {0xF4, "p"}};
    for (const auto& p : prefixes)
        EXPECT_EQ(p.text, Zub::CANopen::siPrefixStrings().toString(p.code, none)) << p.code;
    EXPECT_EQ("?", Zub::CANopen::siPrefixStrings().toString(0x03, none));
}

} // namespace
