// Tests of the two-way enumeration-name map.
#include "zub/EnumStringMap.h"

#include <gtest/gtest.h>

namespace {

TEST(EnumStringMapTest, LooksUpBothDirections)
{
    Zub::CEnumStringMap map;
    map.insert(-3, "m");
    map.insert(0, "");  // an empty name is a valid name
    map.insert(68, "l");

    const std::string fallback = "?";
    EXPECT_EQ(map.toString(-3, fallback), "m");
    EXPECT_EQ(map.toString(0, fallback), "");
    EXPECT_EQ(map.toString(68, fallback), "l");

    bool found = false;
    EXPECT_EQ(map.toEnum("l", &found), 68);
    EXPECT_TRUE(found);
    found = false;
    EXPECT_EQ(map.toEnum("", &found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(map.toEnum("m"), -3);
}

TEST(EnumStringMapTest, MissingEntriesFallBack)
{
    Zub::CEnumStringMap map;
    map.insert(1, "A");
    const std::string fallback = "unknown";
    // The fallback is the caller's own object, not a copy.
    EXPECT_EQ(&map.toString(2, fallback), &fallback);

    const struct
    {
        const char* name;
    } misses[] = {{"a"}, {"A "}, {" A"}, {""}, {"B"}};
    for (const auto& miss : misses) {
        SCOPED_TRACE(miss.name);
        bool found = true;
        EXPECT_EQ(map.toEnum(miss.name, &found), 0);
        EXPECT_FALSE(found);
        EXPECT_EQ(map.toEnum(miss.name), 0);  // no flag pointer: still no crash
    }
}

TEST(EnumStringMapTest, ExistingKeysKeepTheirEntries)
{
    Zub::CEnumStringMap map;
    const std::string fallback;
    map.insert(1, "A");
    map.insert(1, "B");  // value 1 keeps A, name B is new
    EXPECT_EQ(map.toString(1, fallback), "A");
    EXPECT_EQ(map.toEnum("B"), 1);

    map.insert(2, "A");  // name A keeps 1, value 2 is new
    EXPECT_EQ(map.toEnum("A"), 1);
    EXPECT_EQ(map.toString(2, fallback), "A");
}

} // namespace
