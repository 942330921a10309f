// Expansion of $Name$ references in template trees.
#include "orlix/common/PropertyTreeVariableSetter.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/PropertyTreeXml.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pt = boost::property_tree;

namespace {

// XML attributes become children of an xmlattr node below their element, which is why the tests
// read them through paths with that extra step.
pt::ptree parseXml(const std::string& xml)
{
    std::istringstream in(xml);
    pt::ptree tree;
    pt::read_xml(in, tree);
    return tree;
}

// Expands one element value (below the template's root element).
std::string expandValue(Orx::CPropertyTreeVariableSetter& setter, const std::string& value)
{
    pt::ptree templ;
    templ.put("Value", value);
    pt::ptree target;
    setter.processTemplate(templ, &target);
    return target.get<std::string>("Value");
}

} // namespace

TEST(PropertyTreeVariableSetter, ValueExpansionRules)
{
    Orx::CPropertyTreeVariableSetter setter;
    setter.setVariable("Index", "2");
    setter.setVariable("Count", "0");
    setter.setVariable("Empty", "");
    // The values of Dollar and Open contain signs themselves, to show that inserted text is final:
    // Open followed by Index$ spells a complete reference in the output, yet it must stay as it
    // is.
    setter.setVariable("Dollar", "$Index$");
    setter.setVariable("Open", "$");

    struct Case { const char* in; const char* out; };
    // The text is scanned once from left to right. In $Unknown$Index$ the first two signs form a
    // pair; as the name is not a variable, both are copied as they stand, and Index$ is left with
    // a lone sign. With a doubled sign in the middle, the third sign opens a new reference, so
    // Index is replaced by 2.
    const Case cases[] = {
        {"Ch$Index$", "Ch2"},
        {"$Index$_$Count$", "2_0"},
        {"$Index$$Count$", "20"},
        {"$Unknown$", "$Unknown$"},
        {"x$index$", "x$index$"},              // names are case-sensitive
        {"12.50$", "12.50$"},                  // a lone sign
        {"$$Index$", "$2"},                    // the second sign opens
        {"$$", "$$"},
        {"a$Empty$b", "ab"},
        {"$Dollar$", "$Index$"},               // inserted text is not rescanned
        {"$Open$Index$", "$Index$"},           // nor does it open a reference
        {"$Unknown$Index$", "$Unknown$Index$"}, // closing sign of a non-variable never reopens
        {"$Unknown$$Index$", "$Unknown$2"},
        {"no references", "no references"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, expandValue(setter, c.in)) << "input: " << c.in;
}

TEST(PropertyTreeVariableSetter, ChannelTemplate)
{
    // Index and Index1, like Count and Count1, share a beginning: a name must match in full up to
    // its closing sign, or AI$Index1$ would give AI31 and not AI4.
    const pt::ptree templ = parseXml(
        "<Channel Count=\"4\">root $Index$"
        "<Name Alias=\"AI$Index1$\">Ch$Index$</Name>"
        "<Nested><Deep>$Count$-$Count1$</Deep></Nested>"
        "</Channel>");
    Orx::CPropertyTreeVariableSetter setter;
    setter.setTemplate(templ);
    setter.setVariable("Index", "3");
    setter.setVariable("Index1", "4");
    setter.setVariable("Count", "4");
    setter.setVariable("Count1", "5");

    pt::ptree target;
    setter.process(&target);
    // The parsed tree has an unnamed root with Channel as its child, so the text of Channel
    // already counts as below the root.
    const pt::ptree& channel = target.get_child("Channel");
    EXPECT_EQ("Ch3", channel.get<std::string>("Name"));
    EXPECT_EQ("AI4", channel.get<std::string>("Name.<xmlattr>.Alias"));
    EXPECT_EQ("4", channel.get<std::string>("<xmlattr>.Count"));
    EXPECT_EQ("4-5", channel.get<std::string>("Nested.Deep"));
    // The element below the root is expanded; the root tree's own value is not.
    EXPECT_EQ("root 3", channel.data());

    // The template itself is untouched.
    EXPECT_EQ("Ch$Index$", templ.get<std::string>("Channel.Name"));
}

TEST(PropertyTreeVariableSetter, RootValueIsCopiedUnexpanded)
{
    // Root and child carry the same reference, so a single run shows both treatments: the root
    // keeps its text, the child becomes 7.
    pt::ptree templ;
    templ.data() = "$Index$";
    templ.put("Child", "$Index$");
    Orx::CPropertyTreeVariableSetter setter;
    setter.setVariable("Index", "7");
    pt::ptree target;
    setter.processTemplate(templ, &target);
    EXPECT_EQ("$Index$", target.data());
    EXPECT_EQ("7", target.get<std::string>("Child"));
}

// The configuration reader passes the channel element itself as template:
// its own text stays, its own attributes are expanded like any below it.
TEST(PropertyTreeVariableSetter, ElementAsTemplate)
{
    const pt::ptree document = parseXml(
        "<Channel Count=\"2\" Name=\"AI$Index$\" Alias=\"$Outer$\">text $Index$"
        "<Id>$Outer$</Id></Channel>");
    // Here the Channel node is the root of the template, so its own text stays unexpanded, whereas
    // in ChannelTemplate the same kind of text became "root 3".
    const pt::ptree& templ = document.get_child("Channel");
    Orx::CPropertyTreeVariableSetter setter;
    setter.setVariable("Index", "3");
    setter.setVariable("Outer", "$Index$");
    pt::ptree target;
    setter.processTemplate(templ, &target);
    EXPECT_EQ("text $Index$", target.data());
    EXPECT_EQ("2", target.get<std::string>("<xmlattr>.Count"));
    EXPECT_EQ("AI3", target.get<std::string>("<xmlattr>.Name"));
    // Alias goes through two steps, $Outer$ to $Index$ to 3, while the element Id with the same
    // text stops after the first.
    EXPECT_EQ("3", target.get<std::string>("<xmlattr>.Alias"));
    EXPECT_EQ("$Index$", target.get<std::string>("Id"));
}

TEST(PropertyTreeVariableSetter, AttributesResolveOneLevelFurther)
{
    const pt::ptree templ = parseXml("<Channel Name=\"$Outer$\"><Text>$Outer$</Text></Channel>");
    Orx::CPropertyTreeVariableSetter setter;
    // The value of one variable refers to another. Element text ends at $Inner$, as inserted text
    // is not scanned again; the attribute is resolved once more and ends at done.
    setter.setVariable("Outer", "$Inner$");
    setter.setVariable("Inner", "done");
    pt::ptree target;
    setter.processTemplate(templ, &target);
    EXPECT_EQ("$Inner$", target.get<std::string>("Channel.Text"));
    EXPECT_EQ("done", target.get<std::string>("Channel.<xmlattr>.Name"));
}

TEST(PropertyTreeVariableSetter, WithoutTemplateTargetStays)
{
    Orx::CPropertyTreeVariableSetter setter;
    setter.setVariable("Index", "1");
    pt::ptree target;
    target.put("Keep", "me");
    // With no template set, process() leaves the target alone instead of clearing it.
    setter.process(&target);
    EXPECT_EQ("me", target.get<std::string>("Keep"));
    EXPECT_NO_THROW(setter.process(nullptr));   // nothing to expand, nothing to check

    pt::ptree templ;
    // An empty tree counts as a template too: once one is set, process() has something to write
    // and rejects a null target.
    setter.setTemplate(templ);
    EXPECT_THROW(setter.process(nullptr), Orx::CNullPointerException);
}

TEST(PropertyTreeVariableSetter, ProcessReplacesTheWholeTarget)
{
    pt::ptree templ;
    templ.put("A", "$Index$");
    pt::ptree target;
    // The target starts with a value of its own, a key unknown to the template, and a child below
    // a key that both share. All three have to vanish, which a merge of template into target would
    // not achieve.
    target.data() = "old value";
    target.put("Old", "x");
    target.put("A.Child", "y");

    Orx::CPropertyTreeVariableSetter setter;
    setter.setTemplate(templ);
    setter.setVariable("Index", "1");
    setter.process(&target);
    // size() counts direct children only, so the nested leftover A.Child needs its own check.
    EXPECT_EQ(templ.size(), target.size());
    EXPECT_FALSE(target.get_child_optional("Old"));
    EXPECT_FALSE(target.get_child_optional("A.Child"));
    EXPECT_EQ("", target.data());
    EXPECT_EQ("1", target.get<std::string>("A"));
}

TEST(PropertyTreeVariableSetter, VariablesPersistAndAreReplaced)
{
    pt::ptree templ;
    templ.put("A", "$Index$");
    Orx::CPropertyTreeVariableSetter setter;
    setter.setTemplate(templ);
    setter.setVariable("Index", "1");
    // Setting a name again overwrites the earlier value.
    setter.setVariable("Index", "2");

    pt::ptree first;
    setter.process(&first);
    EXPECT_EQ("2", first.get<std::string>("A"));

    pt::ptree second;
    setter.process(&second);   // variables kept across calls
    EXPECT_EQ("2", second.get<std::string>("A"));

    // Removes the variables but not the template. That the reference shows up again in the third
    // result also proves that the earlier runs did not expand the stored template itself.
    setter.clearVariables();
    pt::ptree third;
    setter.process(&third);
    EXPECT_EQ("$Index$", third.get<std::string>("A"));
}

TEST(PropertyTreeVariableSetter, TargetMayBeTheTemplate)
{
    pt::ptree tree;
    tree.put("A", "$Index$");
    Orx::CPropertyTreeVariableSetter setter;
    setter.setVariable("Index", "5");
    // Source and target are the same tree, so the result must not depend on the source after the
    // target has been changed; clearing the target first would wipe the template with it.
    setter.processTemplate(tree, &tree);
    EXPECT_EQ("5", tree.get<std::string>("A"));
}
