// Hexadecimal configuration values read through the property tree.
#include "orlix/common/HexValueTranslator.h"
#include "orlix/common/PropertyTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pt = boost::property_tree;
using Orx::PropertyTree::CHexValueTranslator;

namespace {

// Stores the text unchanged and converts it on reading. The path exists, so a text that the
// translator refuses makes get() throw ptree_bad_data and not ptree_bad_path.
std::int64_t readHex(const std::string& text)
{
    pt::ptree tree;
    tree.put("Bits", text);
    return tree.get<std::int64_t>("Bits", CHexValueTranslator());
}

struct HexCase
{
    const char* text;
    std::int64_t value;
};

class HexValueTranslatorReads : public ::testing::TestWithParam<HexCase>
{
};

TEST_P(HexValueTranslatorReads, TheWholeHexadecimalNumber)
{
    EXPECT_EQ(GetParam().value, readHex(GetParam().text)) << '"' << GetParam().text << '"';
}

// The digits are hexadecimal with or without a prefix, so "10" is 16. A sign, blanks around the
// number and one closing h in either case are accepted, and both ends of the signed 64-bit range
// can be read.
INSTANTIATE_TEST_SUITE_P(Texts, HexValueTranslatorReads,
                         ::testing::Values(HexCase{"0x03", 3}, HexCase{"03", 3}, HexCase{"3", 3},
                                           HexCase{"0X1f", 0x1F}, HexCase{"  ff", 0xFF},
                                           HexCase{" ff\t", 0xFF}, HexCase{"10", 16},
                                           HexCase{"-0x1", -1}, HexCase{"+a", 10},
                                           HexCase{"7fffffffffffffff", INT64_MAX},
                                           HexCase{"-8000000000000000", INT64_MIN},
                                           // the CANopen mark after the digits
                                           HexCase{"3h", 3}, HexCase{"0x1FH", 0x1F}, HexCase{" 0ah ", 10}));

TEST(HexValueTranslator, ATextWithoutAHexadecimalDigitIsBadData)
{
    // A sign, a prefix or the h mark doesn't count as a number without a digit: "0xh" is refused
    // while "3h" is 3.
    for (const char* text : {"", "   ", "xyz", "-", "ghost", "x1", "h", "0xh", "0x"}) {
        EXPECT_THROW(readHex(text), pt::ptree_bad_data) << '"' << text << '"';
    }
}

TEST(HexValueTranslator, TextAfterTheNumberIsBadData)
{
    // Read as its leading number, each would be another value.
    for (const char* text : {"0x3 abc", "1,2", "0x1G", "0xg", "3hh", "3 h", "3h4", "1 2", "0x0x1"}) {
        EXPECT_THROW(readHex(text), pt::ptree_bad_data) << '"' << text << '"';
    }
}

TEST(HexValueTranslator, ANumberBeyondSigned64BitsIsBadData)
{
    // This is 2^63, one more than INT64_MAX. The same digits with a minus sign still fit, so the
    // negative limit lies one further out.
    EXPECT_THROW(readHex("8000000000000000"), pt::ptree_bad_data);
    EXPECT_THROW(readHex("-8000000000000001"), pt::ptree_bad_data);
    // Seventeen digits need 65 bits, which would overflow an unsigned 64-bit number too.
    EXPECT_THROW(readHex("0x1ffffffffffffffff"), pt::ptree_bad_data);
}

TEST(HexValueTranslator, AValueWrittenReadsBackTheSame)
{
    pt::ptree tree;
    for (std::int64_t value : {std::int64_t{0}, std::int64_t{0x0B}, std::int64_t{-5}, INT64_MAX}) {
        // Writing needs the translator as well; each round replaces the value under the same key.
        tree.put("Bits", value, CHexValueTranslator());
        EXPECT_EQ(value, tree.get<std::int64_t>("Bits", CHexValueTranslator()));
    }
    tree.put("Bits", std::int64_t{0x0B}, CHexValueTranslator());
    // The written form has the prefix, small letters and no leading zero.
    EXPECT_EQ("0xb", tree.get<std::string>("Bits"));
}

} // namespace
