// Range-checked numbers of a configuration entry: absent keys keep their
// default, present keys out of range or unreadable are refused by name.
#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/PropertyTree.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace pt = boost::property_tree;
namespace Key = Orx::ConfigurationKey;

namespace ConfigurationKeyTestCases {

// Feeds small property trees to the range-checked readers and compares the value read, or the
// exact refusal text, with tables of cases. The refusal helper turns a thrown ptree_bad_data into
// its message, so one string comparison tells acceptance (an empty string) from refusal and checks
// the wording too. Both parameterized tests read each text twice, first as a required key and then
// with a default. Largest or its negative as a bound means no bound on that side, and the expected
// messages then leave that bound out.
const double Largest = std::numeric_limits<double>::max();

// put splits the key at its dots, so "Parameters.<xmlattr>.Ti" becomes three nested nodes and has
// to be read by the same path.
pt::ptree entryWith(const std::string& key, const std::string& text)
{
    pt::ptree tree;
    tree.put(key, text);
    return tree;
}

// What the read threw as ptree_bad_data, "" when it returned.
template <class F> std::string refusal(F read)
{
    // A missing key throws ptree_bad_path, which is not a ptree_bad_data. It passes through here
    // and fails the test instead of counting as a refusal.
    try {
        read();
    } catch (const pt::ptree_bad_data& e) {
        return e.what();
    }
    return std::string();
}

struct SIntegerCase
{
    const char* text;
    long long minimum;
    long long maximum;
    long long value;     // when accepted
    const char* refused; // the error, "" when accepted
};

class IntegerKey : public ::testing::TestWithParam<SIntegerCase>
{
};

TEST_P(IntegerKey, AcceptsTheRangeAndRefusesTheRest)
{
    const SIntegerCase& c = GetParam();
    const pt::ptree entry = entryWith("ChannelNo", c.text);
    long long value = 0;
    EXPECT_EQ(std::string(c.refused),
              refusal([&] { value = Key::readInteger(entry, "ChannelNo", c.minimum, c.maximum); }))
        << '"' << c.text << '"';
    // A refused read throws before the assignment, so the value column means nothing in those rows
    // and is not compared.
    if (std::string(c.refused).empty()) {
        EXPECT_EQ(c.value, value) << '"' << c.text << '"';
    }
    // With a default the present key is read all the same.
    EXPECT_EQ(std::string(c.refused),
              refusal([&] { Key::readInteger(entry, "ChannelNo", c.minimum, c.maximum, 3); }));
}

// Both ends of the range are accepted and their neighbours -1 and 65536 refused. The text of
// twenty nines does not even fit a long long, so it must be refused rather than wrapped into the
// range. "1e3" is refused although it equals 1000, while blanks around a number are allowed.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerKey,
    ::testing::Values(
        SIntegerCase{"0", 0, 65535, 0, ""}, SIntegerCase{"65535", 0, 65535, 65535, ""},
        SIntegerCase{" 12 ", 0, 65535, 12, ""}, SIntegerCase{"-5", -10, 10, -5, ""},
        SIntegerCase{"-1", 0, 65535, 0, "Value \"-1\" of ChannelNo is not a whole number from 0 to 65535"},
        SIntegerCase{"65536", 0, 65535, 0, "Value \"65536\" of ChannelNo is not a whole number from 0 to 65535"},
        SIntegerCase{"99999999999999999999", 0, 65535, 0,
                     "Value \"99999999999999999999\" of ChannelNo is not a whole number from 0 to 65535"},
        SIntegerCase{"1.5", 0, 65535, 0, "Value \"1.5\" of ChannelNo is not a whole number from 0 to 65535"},
        SIntegerCase{"1e3", 0, 65535, 0, "Value \"1e3\" of ChannelNo is not a whole number from 0 to 65535"},
        SIntegerCase{"x", 1, 2, 0, "Value \"x\" of ChannelNo is not a whole number from 1 to 2"},
        SIntegerCase{"", 1, 2, 0, "Value \"\" of ChannelNo is not a whole number from 1 to 2"}));

// The value is compared without tolerance, so an accepted text must parse to the very double its
// literal gives, as 2.5 and -1e30 do.
struct SNumberCase
{
    const char* text;
    double minimum;
    double maximum;
    double value;
    const char* refused;
};

class NumberKey : public ::testing::TestWithParam<SNumberCase>
{
};

TEST_P(NumberKey, AcceptsTheRangeAndRefusesTheRest)
{
    const SNumberCase& c = GetParam();
    const pt::ptree entry = entryWith("Parameters.<xmlattr>.Ti", c.text);
    double value = 0;
    EXPECT_EQ(std::string(c.refused), refusal([&] {
                  value = Key::readNumber(entry, "Parameters.<xmlattr>.Ti", c.minimum, c.maximum);
              })) << '"' << c.text << '"';
    if (std::string(c.refused).empty()) {
        EXPECT_EQ(c.value, value) << '"' << c.text << '"';
    }
    // Unreadable or out-of-range text must not fall back to the default 1.0; only the refusal is
    // compared here.
    EXPECT_EQ(std::string(c.refused),
              refusal([&] { Key::readNumber(entry, "Parameters.<xmlattr>.Ti", c.minimum, c.maximum, 1.0); }));
}

// NaN compares false with every bound, so a check made only of "below minimum or above maximum"
// would let it through; two rows pin its refusal. The bound 4294967295 appears in the message with
// six significant digits, as 4.29497e+09.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberKey,
    ::testing::Values(
        SNumberCase{"0", 0, Largest, 0, ""}, SNumberCase{"2.5", 0, Largest, 2.5, ""},
        SNumberCase{"-1e30", -Largest, Largest, -1e30, ""}, SNumberCase{"400", 0, 4294967295.0, 400, ""},
        SNumberCase{"-0.1", 0, Largest, 0, "Value \"-0.1\" of Parameters.<xmlattr>.Ti is not a number of at least 0"},
        SNumberCase{"nan", -Largest, Largest, 0, "Value \"nan\" of Parameters.<xmlattr>.Ti is not a number"},
        SNumberCase{"NaN", 0, Largest, 0, "Value \"NaN\" of Parameters.<xmlattr>.Ti is not a number of at least 0"},
        SNumberCase{"1e30", 0, 4294967295.0, 0,
                    "Value \"1e30\" of Parameters.<xmlattr>.Ti is not a number from 0 to 4.29497e+09"},
        SNumberCase{"7", -Largest, 5, 0, "Value \"7\" of Parameters.<xmlattr>.Ti is not a number of at most 5"},
        SNumberCase{"fast", -Largest, Largest, 0, "Value \"fast\" of Parameters.<xmlattr>.Ti is not a number"}));

TEST(ConfigurationKey, AbsentKeyKeepsTheDefaultAndARequiredOneIsMissing)
{
    const pt::ptree entry = entryWith("Other", "1");
    EXPECT_EQ(400, Key::readInteger(entry, "SdoTimeoutOperational", 0, 4294967295LL, 400));
    EXPECT_EQ(0.5, Key::readNumber(entry, "Ti", 0, Largest, 0.5));
    // Without a default a missing key is a different error from a bad value, so callers can tell
    // the two apart by type.
    EXPECT_THROW(Key::readInteger(entry, "ChannelNo", 0, 65535), pt::ptree_bad_path);
    EXPECT_THROW(Key::readNumber(entry, "Ti", 0, Largest), pt::ptree_bad_path);
}

TEST(ConfigurationKey, OwnReadersRefuseInTheSameWords)
{
    // The caller supplies the key, the text and the words for what was expected, so a reader of
    // another number format gets the same sentence around its own range.
    EXPECT_EQ("Value \"zz\" of Index is not a hexadecimal number from 0 to FFFF",
              refusal([] { Key::refuseValue("Index", "zz", "a hexadecimal number from 0 to FFFF"); }));
    EXPECT_EQ("a whole number from -3 to 4", Key::integerRangeText(-3, 4));
}

} // namespace ConfigurationKeyTestCases
