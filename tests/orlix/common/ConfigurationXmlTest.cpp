// Configuration XML nested deeper than any real configuration is refused
// before the recursive XML reader sees it.
#include "orlix/common/ConfigurationXml.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTreeXml.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TempDir.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <string>

namespace pt = boost::property_tree;

namespace ConfigurationXmlTestCases {

// depth nested <E> elements around body.
std::string nested(int depth, const std::string& body = "x")
{
    std::string xml = "<?xml version=\"1.0\"?>\n";
    for (int level = 0; level < depth; ++level)
        xml += "<E>";
    xml += body;
    for (int level = 0; level < depth; ++level)
        xml += "</E>";
    return xml + "\n";
}

std::string siblings(int count)
{
    std::string xml;
    for (int i = 0; i < count; ++i)
        xml += "<E>1</E>";
    return xml;
}

struct SNestingCase
{
    const char* name;
    std::string xml;
    bool refused;
};

class ConfigurationNesting : public ::testing::TestWithParam<SNestingCase>
{
};

TEST_P(ConfigurationNesting, IsCountedOverElementsOnly)
{
    OrxTest::CTempDir dir;
    const std::string file = dir.write("device_properties.xml", GetParam().xml);
    pt::ptree tree;
    if (GetParam().refused) {
        try {
            Orx::readConfigurationXml(file, tree, pt::xml_parser::no_comments);
            ADD_FAILURE() << "read";
        } catch (const Orx::CConfigurationException& e) {
            EXPECT_EQ("Configuration file " + file + " nests elements deeper than 100 levels.", e.what());
        }
        EXPECT_TRUE(tree.empty());
    } else {
        EXPECT_NO_THROW(Orx::readConfigurationXml(file, tree, pt::xml_parser::no_comments));
        EXPECT_FALSE(tree.empty());
    }
}

const std::string Markup100 = "<!-- <a><b><c> --><![CDATA[<d><e>]]]><!----><?pi <f>?>"
                              "<F a=\"<g>\" b='>' c=\"/\"/><G/><H></H>";

INSTANTIATE_TEST_SUITE_P(
    Documents, ConfigurationNesting,
    ::testing::Values(SNestingCase{"AtTheLimit", nested(100), false},
                      SNestingCase{"OnePastTheLimit", nested(101), true},
                      SNestingCase{"FarPastTheLimit", nested(40000), true},
                      // Markup that holds '<' or '>' opens no element.
                      SNestingCase{"MarkupInsideAtTheLimit", nested(99, Markup100), false},
                      SNestingCase{"ElementBesideMarkupPastTheLimit", nested(100, Markup100 + "<I>y</I>"), true},
                      SNestingCase{"DoctypeWithSubset",
                                   "<!DOCTYPE E [<!ELEMENT E ANY><!ENTITY q \"<E>\">]>" + nested(100).substr(22),
                                   false},
                      // Siblings are not nesting.
                      SNestingCase{"ManySiblings", "<R>" + siblings(5000) + "</R>", false}),
    [](const ::testing::TestParamInfo<SNestingCase>& info) { return std::string(info.param.name); });

TEST(ConfigurationXml, DeepFileIsRefusedOnASmallStack)
{
    OrxTest::CTempDir dir;
    const std::string file = dir.write("deep.xml", nested(5000));
    pt::ptree tree;
    EXPECT_THROW(OrxTest::runOnSmallStack([&] { Orx::readConfigurationXml(file, tree, 0); }),
                 Orx::CConfigurationException);
}

TEST(ConfigurationXml, FileThatCannotBeOpenedIsTheReadersError)
{
    OrxTest::CTempDir dir;
    pt::ptree tree;
    try {
        Orx::readConfigurationXml(dir.file("missing.xml"), tree, 0);
        ADD_FAILURE() << "read";
    } catch (const pt::xml_parser_error& e) {
        EXPECT_EQ("cannot open file", e.message());
    }
}

} // namespace ConfigurationXmlTestCases
