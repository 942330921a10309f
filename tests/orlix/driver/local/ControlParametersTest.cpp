// Parameter sets: validity, write protection from configuration, positions.
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/common/ControlParameters.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using Orx::CControlParameters;

// Checks when a parameter set counts as valid, how it is protected, and how its values are changed
// and copied. A set comes either from a name and values or from a property tree, whose attributes
// give the name and the protection but leave the values empty. Positions outside the vector throw,
// and assignment carries values, name and protection along.
TEST(ControlParameters, IsValidWithANameAndOneValueOtherThanZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(CControlParameters("set", {}).isValid());
    EXPECT_FALSE(CControlParameters("set", {0.0, 0.0}).isValid());
    // NaN compares unequal to zero, so it counts as a value here; a test for greater or less than
    // zero would miss it.
    EXPECT_TRUE(CControlParameters("set", {0.0, nan}).isValid());
    EXPECT_TRUE(CControlParameters("set", {0.0, -2.0}).isValid());
    EXPECT_FALSE(CControlParameters("", {1.0}).isValid());
}

TEST(ControlParameters, ProtectedFromConfigurationDefaultsToImmutable)
{
    const struct
    {
        const char* text;   // nullptr: key absent
        bool immutable;
    } cases[] = {{nullptr, true}, {"false", false}, {"0", false}, {"true", true}, {"1", true}, {"yes", true}};
    // Of these texts only "false" and "0" lift the protection. "yes" is no boolean text for the
    // property tree and ends up immutable, like an absent key.
    for (const auto& c : cases) {
        boost::property_tree::ptree tree;
        tree.put("<xmlattr>.Name", "Oven");
        if (c.text)
            tree.put("<xmlattr>.Protected", c.text);
        const CControlParameters set(tree);
        EXPECT_EQ(c.immutable, set.isImmutable()) << (c.text ? c.text : "(absent)");
        EXPECT_EQ("Oven", set.name());
        EXPECT_TRUE(set.data().empty());
    }
}

TEST(ControlParameters, ConfigurationWithoutNameFails)
{
    EXPECT_THROW(CControlParameters(boost::property_tree::ptree()), boost::property_tree::ptree_bad_path);
}

TEST(ControlParameters, SetValueOutsideTheVectorIsRefused)
{
    CControlParameters set("set", {1.0, 2.0, 3.0});
    set.setValue(2, 9.0);
    EXPECT_EQ(9.0, set.data()[2]);
    // With three values, 3 is the first position past the end. The last check shows that refused
    // calls change nothing.
    EXPECT_THROW(set.setValue(3, 1.0), std::out_of_range);
    EXPECT_THROW(set.setValue(-1, 1.0), std::out_of_range);
    EXPECT_EQ((std::vector<double>{1.0, 2.0, 9.0}), set.data());
}

TEST(ControlParameters, CopiesCarryValuesNameAndProtection)
{
    CControlParameters set("set", {1.0});
    set.setImmutable(true);
    CControlParameters copy;
    copy = set;
    EXPECT_EQ(set.data(), copy.data());
    EXPECT_EQ("set", copy.name());
    EXPECT_TRUE(copy.isImmutable());
    EXPECT_EQ(0.0, copy.getDisabledU());
}
