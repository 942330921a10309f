// The one reader of whole numbers behind the configuration's decimal and
// hexadecimal values.
#include "orlix/common/WholeNumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

namespace WholeNumberTestCases {

struct SWholeNumberCase
{
    const char* text;
    int radix;        // asked for
    bool accepted;
    long long value;  // when accepted
    int radixRead;    // the radix after reading, when accepted
};

void PrintTo(const SWholeNumberCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" in radix " << c.radix;
}

class WholeNumberTest : public ::testing::TestWithParam<SWholeNumberCase>
{
};

TEST_P(WholeNumberTest, ReadsTheWholeTextOrNothing)
{
    const SWholeNumberCase& c = GetParam();
    int radix = c.radix;
    const boost::optional<long long> value = Orx::wholeNumber(c.text, radix);
    ASSERT_EQ(c.accepted, static_cast<bool>(value));
    if (c.accepted) {
        EXPECT_EQ(c.value, *value);
        EXPECT_EQ(c.radixRead, radix);
    }
}

SWholeNumberCase accepted(const char* text, int radix, long long value, int radixRead)
{
    return SWholeNumberCase{text, radix, true, value, radixRead};
}

SWholeNumberCase refused(const char* text, int radix)
{
    return SWholeNumberCase{text, radix, false, 0, radix};
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumberTest,
    ::testing::Values(
        accepted("31", 10, 31, 10), accepted("  31 ", 10, 31, 10), accepted("-16", 10, -16, 10),
        accepted("+7", 10, 7, 10), accepted("0x1F", 10, 31, 16), accepted("0X1f", 10, 31, 16),
        accepted("1F", 16, 31, 16), accepted("\t0010\n", 16, 16, 16),
        accepted("9223372036854775807", 10, LLONG_MAX, 10), accepted("-9223372036854775808", 10, LLONG_MIN, 10),
        accepted("-0x8000000000000000", 10, LLONG_MIN, 16),
        // The CANopen mark after a hexadecimal number, in either base it was read.
        accepted("6040h", 16, 0x6040, 16), accepted("6040H", 16, 0x6040, 16), accepted(" 6040h ", 16, 0x6040, 16),
        accepted("0x1Fh", 10, 31, 16), accepted("0X1FH", 16, 31, 16), accepted("-10h", 16, -16, 16),
        accepted("0h", 16, 0, 16),
        // A decimal number takes no mark; one mark only; right after the digits.
        refused("16h", 10), refused("1Fhh", 16), refused("0x1Fhh", 10), refused("6040h junk", 16),
        refused("6040h x", 16), refused("6040 h", 16), refused("h", 16), refused("H", 16), refused("0xh", 10),
        refused("0xh", 16), refused("-h", 16), refused("hh", 16), refused("h1F", 16),
        // Other text after the number, or no number.
        refused("", 10), refused("  ", 16), refused("31 ms", 10), refused("1.9", 10), refused("1e3", 10),
        refused("1 2", 10), refused("1,2", 16), refused("0x1G", 16), refused("-", 10), refused("0x", 10),
        refused("0X", 16), refused("00x5", 10), refused("0x0x5", 16), refused("--1", 10), refused("+-1", 10),
        refused("9223372036854775808", 10), refused("-9223372036854775809", 10),
        refused("10000000000000000", 16)));

} // namespace WholeNumberTestCases
