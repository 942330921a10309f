// Typed reads of the configuration tree whose text does not convert: the
// error names the key and the text found, not the compiler's type code.
#include "orlix/common/PropertyTree.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pt = boost::property_tree;

namespace PropertyTreeConversionTestCases {

// put() splits the key at its dots and creates the nodes in between, so an attribute key such as
// the one of ChannelCount yields three nested nodes.
pt::ptree entryWith(const std::string& key, const std::string& text)
{
    pt::ptree tree;
    tree.put(key, text);
    return tree;
}

struct SConversionCase
{
    // Becomes the last part of the test name, so it has to be unique and made of letters, digits
    // or underscores, as GoogleTest demands.
    const char* name;
    const char* key;
    const char* text;
    // The target type is a template argument of get() and cannot be stored in a table, so each
    // case wraps its own typed read.
    std::function<void(const pt::ptree&)> read;
    const char* message;
};

class ConversionFailure : public ::testing::TestWithParam<SConversionCase>
{
};

TEST_P(ConversionFailure, NamesTheKeyAndTheTextFound)
{
    const SConversionCase& c = GetParam();
    const pt::ptree tree = entryWith(c.key, c.text);
    try {
        c.read(tree);
        // Reached only when the read returned normally; without it a conversion that wrongly
        // succeeds would pass unnoticed.
        ADD_FAILURE() << "converted " << c.text;
    } catch (const pt::ptree_bad_data& e) {
        EXPECT_EQ(std::string(c.message), e.what());
        // The exception keeps the offending text as untyped data, and reading it back works only
        // with the exact stored type, std::string.
        EXPECT_EQ(std::string(c.text), e.data<std::string>());
    }
}

// Key and type appear in the key field, in the lambda and in the message, and have to be changed
// together. The texts cover different failures: no number at all, an empty text, a number with
// trailing characters (1.5s), and twenty nines, about 1e20, where a long long ends near 9.2e18.
INSTANTIATE_TEST_SUITE_P(
    Types, ConversionFailure,
    ::testing::Values(
        SConversionCase{"Int", "ChannelNo", "abc", [](const pt::ptree& t) { t.get<int>("ChannelNo"); },
                        "Value \"abc\" of ChannelNo does not convert to int"},
        SConversionCase{"UnsignedShortAttribute", "ChannelCount.<xmlattr>.Group", "x",
                        [](const pt::ptree& t) { t.get<unsigned short>("ChannelCount.<xmlattr>.Group"); },
                        "Value \"x\" of ChannelCount.<xmlattr>.Group does not convert to unsigned short"},
        SConversionCase{"UnsignedChar", "SubIndex", "", [](const pt::ptree& t) { t.get<unsigned char>("SubIndex"); },
                        "Value \"\" of SubIndex does not convert to unsigned char"},
        SConversionCase{"Double", "Ti", "1.5s", [](const pt::ptree& t) { t.get<double>("Ti"); },
                        "Value \"1.5s\" of Ti does not convert to double"},
        SConversionCase{"Bool", "Simulated", "maybe", [](const pt::ptree& t) { t.get<bool>("Simulated"); },
                        "Value \"maybe\" of Simulated does not convert to bool"},
        SConversionCase{"LongLongTooLarge", "Delay_ms", "99999999999999999999",
                        [](const pt::ptree& t) { t.get<long long>("Delay_ms"); },
                        "Value \"99999999999999999999\" of Delay_ms does not convert to long long"},
        // A node read on its own has no key to name.
        SConversionCase{"NodeValue", "Size", "two", [](const pt::ptree& t) { t.get_child("Size").get_value<int>(); },
                        "Value \"two\" does not convert to int"}),
    [](const ::testing::TestParamInfo<SConversionCase>& info) { return std::string(info.param.name); });

TEST(PropertyTreeConversion, ConvertibleTextsAndMissingKeysBehaveAsBefore)
{
    const pt::ptree tree = entryWith("Count", " 42 ");
    // Blanks around a number are skipped in the conversion, while a read as string returns them
    // unchanged.
    EXPECT_EQ(42, tree.get<int>("Count"));
    EXPECT_EQ(42, tree.get_child("Count").get_value<int>());
    EXPECT_EQ(" 42 ", tree.get<std::string>("Count"));
    // A default still stands in for a text that does not convert.
    EXPECT_EQ(7, entryWith("Count", "x").get<int>("Count", 7));
    // A missing key is reported as ptree_bad_path, which is not derived from ptree_bad_data, so a
    // handler for one does not catch the other.
    EXPECT_THROW(tree.get<int>("Missing"), pt::ptree_bad_path);
}

} // namespace PropertyTreeConversionTestCases
