// Configuration XML nested deeper than any real configuration is refused
// before the recursive XML reader sees it, counted as the reader splits the
// markup.
#include "orlix/common/ConfigurationXml.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTreeXml.h"
#include "tests/support/ElementLevels.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TempDir.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <string>

namespace pt = boost::property_tree;

namespace ConfigurationXmlTestCases {

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int time = 0; time < times; ++time)
        all += text;
    return all;
}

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

// Blocks of 90 start tags, markup opened, 90 closing tags, markup closed:
// where the reader takes the closing tags for the markup's text, every block
// nests 90 levels deeper, 3,601 in all.
std::string closingTagsInMarkup(const std::string& opened, const std::string& closed)
{
    return "<P>" + repeated(repeated("<a>", 90) + opened + repeated("</a>", 90) + closed, 40);
}

// Blocks of markup opened, 90 start tags, markup closed: where the reader
// ends the markup before the start tags, 3,601 levels.
std::string startTagsInMarkup(const std::string& opened, const std::string& closed)
{
    return "<P>" + repeated(opened + repeated("<a>", 90) + closed, 40);
}

// The document above, every element closed.
std::string closedDeep(const std::string& deep)
{
    return deep + repeated("</a>", 3600) + "</P>";
}

constexpr int Refused = -1;

struct SNestingCase
{
    const char* name;
    std::string xml;
    int levels; // of the tree read, or Refused
};

void PrintTo(const SNestingCase& nestingCase, std::ostream* out)
{
    *out << nestingCase.name;
}

// Reads the file with the flags of the environment's and the plug-in files'
// readers, and of the CANopen slave's: refused when the reader would nest
// past the limit, read whole otherwise.
void expectNesting(const SNestingCase& nestingCase, std::size_t stackBytes)
{
    OrxTest::CTempDir dir;
    const std::string file = dir.write("device_properties.xml", nestingCase.xml);
    for (const int flags : {pt::xml_parser::no_comments, pt::xml_parser::trim_whitespace}) {
        SCOPED_TRACE(flags);
        pt::ptree tree;
        std::string refusal;
        OrxTest::runOnSmallStack(
            [&] {
                try {
                    Orx::readConfigurationXml(file, tree, flags);
                } catch (const Orx::CConfigurationException& e) {
                    refusal = e.what();
                }
            },
            stackBytes);
        if (nestingCase.levels == Refused) {
            EXPECT_EQ("Configuration file " + file + " nests elements deeper than 100 levels.",
                      refusal);
            EXPECT_TRUE(tree.empty());
        } else {
            EXPECT_EQ("", refusal);
            EXPECT_EQ(nestingCase.levels, OrxTest::elementLevels(tree));
        }
    }
}

// Files around the limit. The reader takes some 0.5 KiB of stack per level in
// a release build, but some 3 KiB under AddressSanitizer: 256 KiB hold some
// 470 levels without it, only some 85 with it. These files are read on 1 MiB,
// some 350 levels with it.
class ConfigurationNesting : public ::testing::TestWithParam<SNestingCase>
{
};

TEST_P(ConfigurationNesting, IsCountedOverElementsOnly)
{
    expectNesting(GetParam(), 1024 * 1024);
}

const std::string Markup100 = "<!-- <a><b><c> --><![CDATA[<d><e>]]]><!----><?pi <f>?>"
                              "<F a=\"<g>\" b='>' c=\"/\"/><G/><H></H>";

INSTANTIATE_TEST_SUITE_P(
    Documents, ConfigurationNesting,
    ::testing::Values(
        SNestingCase{"AtTheLimit", nested(100), 100},
        SNestingCase{"OnePastTheLimit", nested(101), Refused},
        SNestingCase{"FarPastTheLimit", nested(40000), Refused},
        // An element without contents is a level as well.
        SNestingCase{"EmptyElementOnePastTheLimit", nested(100, "<F/>"), Refused},
        // Markup that holds '<' or '>' opens no element.
        SNestingCase{"MarkupInsideAtTheLimit", nested(99, Markup100), 100},
        SNestingCase{"ElementBesideMarkupPastTheLimit", nested(100, Markup100 + "<I>y</I>"),
                     Refused},
        SNestingCase{"DoctypeWithSubset",
                     "<!DOCTYPE E [<!ELEMENT E ANY><!ENTITY q \"<E>\">]>" + nested(100).substr(22),
                     100},
        SNestingCase{"ByteOrderMarkAtTheLimit", "\xEF\xBB\xBF" + nested(100), 100},
        SNestingCase{"ByteOrderMarkPastTheLimit", "\xEF\xBB\xBF" + nested(101), Refused},
        // Siblings are not nesting.
        SNestingCase{"ManySiblings", "<R>" + siblings(5000) + "</R>", 2}),
    [](const ::testing::TestParamInfo<SNestingCase>& info) {
        return std::string(info.param.name);
    });

// On a thread with a small stack, as a client's worker may have: markup that
// hides a '<' or a '>' is split where the reader splits it, so a file the
// reader would nest past the limit is refused before the reader gets there,
// and one it nests shallowly is read whole.
class MarkupNesting : public ::testing::TestWithParam<SNestingCase>
{
};

TEST_P(MarkupNesting, IsCountedAsTheReaderSplitsIt)
{
    expectNesting(GetParam(), 256 * 1024);
}

const std::string StartTags101 = repeated("<a>", 101);

INSTANTIATE_TEST_SUITE_P(
    Documents, MarkupNesting,
    ::testing::Values(
        // A comment starts with all of "<!--" and ends at a "-->" after it.
        SNestingCase{"ArrowOpensAComment", closedDeep(closingTagsInMarkup("<!-->", " -->")),
                     Refused},
        SNestingCase{"ThreeDashesOpenAComment", closedDeep(closingTagsInMarkup("<!--->", " -->")),
                     Refused},
        SNestingCase{"CommentOpenedByAnArrowIsText", "<P><!--> " + StartTags101 + " --></P>", 1},
        SNestingCase{"CommentOpenedByThreeDashesIsText", "<P><!---> " + StartTags101 + " --></P>",
                     1},
        // "<?" ends at a "?>" after it.
        SNestingCase{"ArrowOpensAnInstruction", closedDeep(closingTagsInMarkup("<?>", "?>")),
                     Refused},
        SNestingCase{"InstructionOpenedByAnArrowIsText", "<P><?>" + StartTags101 + "?></P>", 1},
        // Only "<![CDATA[" runs to "]]>"; any other "<!" ends at the first
        // '>', quotes or not.
        SNestingCase{"CdataHoldsStartTags", "<P><![CDATA[" + StartTags101 + "]]]></P>", 1},
        SNestingCase{"BracketDeclarationEndsAtGreaterThan",
                     closedDeep(startTagsInMarkup("<![x>", "]]>")), Refused},
        SNestingCase{"DashDeclarationEndsAtGreaterThan",
                     closedDeep(startTagsInMarkup("<!-x>", "-->")), Refused},
        SNestingCase{"DoctypeEndsAtQuotedGreaterThan",
                     closedDeep(startTagsInMarkup("<!DOCTYPE P \">", "\">")), Refused},
        SNestingCase{"DeclarationEndsAtQuotedGreaterThan",
                     closedDeep(startTagsInMarkup("<!x '>", "'>")), Refused},
        SNestingCase{"DoctypeSubsetHoldsStartTags",
                     "<!DOCTYPE P [<!ENTITY q \"" + StartTags101 + "\">]><P><a/></P>", 2},
        // Processing instructions and the XML declaration end at "?>",
        // quotes or not; attribute values end at their quote.
        SNestingCase{"InstructionHoldsStartTags", "<P><?pi " + StartTags101 + "?></P>", 1},
        SNestingCase{"DeclarationHoldsStartTags",
                     "<?xml version=\"1.0\" note=\">" + StartTags101 + "\"?><P><Q/></P>", 2},
        SNestingCase{"AttributesHoldMarkup",
                     "<P a=\"" + StartTags101 + "\" b='>' c=\"'\" d='\"' e=\"</P>\"><Q/></P>", 2},
        // The reader recurses before it finds the end missing.
        SNestingCase{"HiddenLevelsWithoutTheirEnd", startTagsInMarkup("<!-x>", "-->"), Refused},
        // A quote belongs to an element's name.
        SNestingCase{"QuoteInAnElementName",
                     "<P><Q\"R>" + repeated("<a>", 99) + repeated("</a>", 99) + "</Q\"R></P>",
                     Refused},
        // A NUL character ends the document, for the reader as for the count.
        SNestingCase{"NulEndsTheDocument", std::string("<P/>\0", 5) + StartTags101, 1}),
    [](const ::testing::TestParamInfo<SNestingCase>& info) {
        return std::string(info.param.name);
    });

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
