#include "orlix/driver/canopen/Bus/PreconfiguredObjDicEntry.h"

#include "orlix/common/Exceptions.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Orx::from_string;

TEST(FromStringTest, ReadsALeadingNumberInTheBaseOrAfterLowerCase0x)
{
    EXPECT_EQ(31u, from_string<unsigned int>("0x1F", std::dec));
    EXPECT_EQ(31u, from_string<unsigned int>("1F", std::hex));
    EXPECT_EQ(31u, from_string<unsigned int>("31", std::dec));
    EXPECT_EQ(31u, from_string<unsigned int>("  31 ms", std::dec));
    // Only a lower-case x switches: the decimal reading stops at the X.
    EXPECT_EQ(0u, from_string<unsigned int>("0X1F", std::dec));
    EXPECT_EQ(16, from_string<int>("10", std::hex));
    EXPECT_EQ(0x6040, from_string<unsigned short>("6040", std::hex));
    EXPECT_EQ(0x6040, from_string<unsigned short>("0x6040", std::hex));
}

TEST(FromStringTest, ATextWithoutANumberFailsWithItsTypeName)
{
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned short>("zz", std::hex); }),
         "Cannot convert string zz into type unsigned short"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<int>("", std::hex); }),
         "Cannot convert string  into type int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned int>("-", std::dec); }),
         "Cannot convert string - into type unsigned int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned short>("70000", std::dec); }),
         "Cannot convert string 70000 into type unsigned short"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, c.first);
        EXPECT_EQ(1, exceptions.count("Exception std::runtime_error thrown: " + c.second));
    }
}

Orx::tPreconfiguredObjDicEntry parse(const std::string& attributes)
{
    return Orx::parseObjDicEntry(OrxTest::parseXml("<ObjDictEntry " + attributes + "/>").get_child("ObjDictEntry"));
}

std::vector<unsigned char> bytesOf(const Orx::tPreconfiguredObjDicEntry& parsed)
{
    const char* data = parsed.entry.dataBuffer();
    return std::vector<unsigned char>(data, data + parsed.entry.getBufferSize());
}

struct EntryCase
{
    const char* attributes;
    unsigned short index;
    unsigned char subIndex;
    std::vector<unsigned char> bytes;
    int delay;
};

void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.attributes;
}

class ParseObjDicEntryTest : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(ParseObjDicEntryTest, GivesIndexValueBytesAndDelay)
{
    const EntryCase& c = GetParam();
    const Orx::tPreconfiguredObjDicEntry parsed = parse(c.attributes);
    EXPECT_EQ(c.index, parsed.entry.index());
    EXPECT_EQ(c.subIndex, parsed.entry.subIndex());
    EXPECT_EQ(c.bytes, bytesOf(parsed));
    EXPECT_EQ(c.delay, parsed.delay);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ParseObjDicEntryTest,
    ::testing::Values(EntryCase{R"(Index="6040" Size="2" Value="0x1F")", 0x6040, 0, {0x1F, 0}, 0},
                      EntryCase{R"(Index="0x6040" Size="2" ValueHex="1F")", 0x6040, 0, {0x1F, 0}, 0},
                      EntryCase{R"(Index="6040" Size="2" Value="31")", 0x6040, 0, {0x1F, 0}, 0},
                      EntryCase{R"(Index="6040" Size="2" Value="0X1F")", 0x6040, 0, {0, 0}, 0},
                      EntryCase{R"(Index="2000" SubIndex="10" Size="1" Value="300")", 0x2000, 16, {0x2C}, 0},
                      EntryCase{R"(Index="2000" Size="4" Value="0x12345678" Delay_ms="20")", 0x2000, 0,
                                {0x78, 0x56, 0x34, 0x12}, 20},
                      EntryCase{R"(Index="2000" Size="1" Value="1" Delay_ms="soon")", 0x2000, 0, {1}, 0},
                      // "Value" wins over "ValueHex".
                      EntryCase{R"(Index="2000" Size="1" Value="2" ValueHex="FF")", 0x2000, 0, {2}, 0}));

TEST(ParseObjDicEntryErrorsTest, RefusesWhatWouldSendUndefinedOrNoBytes)
{
    OrxTest::CLogCapture configuration("CfgLogger");
    EXPECT_THROW(parse(R"(Index="2000" Size="3" Value="1")"), Orx::CConfigurationException);
    EXPECT_EQ(1, configuration.count("Data could not be set due to invalid data size. Supported sizes are 1,2 and "
                                     "4. Actual size is 3"));
    // A negative pause would sleep for weeks.
    EXPECT_THROW(parse(R"(Index="2000" Size="1" Value="1" Delay_ms="-1")"), Orx::CConfigurationException);
    EXPECT_EQ("Cannot convert string  into type unsigned int",
              OrxTest::messageOf<std::runtime_error>([] { parse(R"(Index="2000" Size="1")"); }));
    EXPECT_THROW(parse(R"(Size="1" Value="1")"), boost::property_tree::ptree_bad_path);
    EXPECT_THROW(parse(R"(Index="2000" Size="one" Value="1")"), boost::property_tree::ptree_bad_data);
    EXPECT_THROW(Orx::parseObjDicEntry(OrxTest::parseXml("<ObjDictEntry/>").get_child("ObjDictEntry")),
                 boost::property_tree::ptree_bad_path);
}

} // namespace
