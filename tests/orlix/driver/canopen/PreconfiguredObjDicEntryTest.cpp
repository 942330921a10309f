/*
 * Checks how configuration text becomes numbers and CANopen object dictionary entries. The first
 * tests call from_string directly, with the base given as a stream manipulator. The others wrap an
 * attribute string in an ObjDictEntry element, parse it as XML and hand the node to
 * parseObjDicEntry. Accepted entries are compared by index, sub-index, data bytes and delay,
 * refused ones by exception type and mostly by the full message. Two tables feed the parameterized
 * tests, so a further case is a further row and needs no new test body.
 */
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

// The second argument is the base for text without a prefix. A 0x prefix selects hexadecimal
// whatever that argument says, and blanks around the number are skipped.
TEST(FromStringTest, ReadsTheWholeNumberInTheBaseOrAfter0x)
{
    // The prefix wins over std::dec: 1 * 16 + 15 = 31.
    EXPECT_EQ(31u, from_string<unsigned int>("0x1F", std::dec));
    EXPECT_EQ(31u, from_string<unsigned int>("1F", std::hex));
    EXPECT_EQ(31u, from_string<unsigned int>("31", std::dec));
    EXPECT_EQ(31u, from_string<unsigned int>("  31 ", std::dec));
    // "0X" is the same prefix: read as 0 it would be another value.
    EXPECT_EQ(31u, from_string<unsigned int>("0X1F", std::dec));
    // Blank, prefix and leading zeros together: the zeros change neither the value nor the base,
    // so this is not read as octal.
    EXPECT_EQ(31u, from_string<unsigned int>(" 0x001F", std::dec));
    EXPECT_EQ(16, from_string<int>("10", std::hex));
    // The sign stands before the digits and applies to the whole number: -(1 * 16 + 0) = -16.
    EXPECT_EQ(-16, from_string<int>("-10", std::hex));
    EXPECT_EQ(0x6040, from_string<unsigned short>("6040", std::hex));
    EXPECT_EQ(0x6040, from_string<unsigned short>("0x6040", std::hex));
    // The largest value of a 32-bit unsigned int still passes; one more, 100000000 hexadecimal, is
    // refused in the next test.
    EXPECT_EQ(0xFFFFFFFFu, from_string<unsigned int>("FFFFFFFF", std::hex));
    // The CANopen mark after a hexadecimal number.
    EXPECT_EQ(0x6040, from_string<unsigned short>("6040h", std::hex));
    // The mark is accepted although the base argument is decimal, because the prefix has already
    // made the number hexadecimal. Without a prefix, "16h" with std::dec is refused below.
    EXPECT_EQ(0x6040, from_string<unsigned short>(" 0x6040H ", std::dec));
    EXPECT_EQ(-16, from_string<int>("-10h", std::hex));
}

// The message repeats the text exactly as it was passed, blanks included, and names the target
// type, so the reader of a log can tell which conversion failed.
TEST(FromStringTest, ATextWithoutANumberFailsWithItsTypeName)
{
    // The capture has to exist before the table is built, because the conversions throw, and log,
    // while the initializer list is evaluated.
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    // Each pair holds the message that was really thrown, then the expected one. Two rows lie just
    // past or well past a limit: 70000 is above 65535, the largest 16-bit unsigned short, and
    // 100000000 hexadecimal is 2^32, one more than a 32-bit unsigned int can hold.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned short>("zz", std::hex); }),
         "Cannot convert string zz into type unsigned short"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<int>("", std::hex); }),
         "Cannot convert string  into type int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned int>("-", std::dec); }),
         "Cannot convert string - into type unsigned int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned short>("70000", std::dec); }),
         "Cannot convert string 70000 into type unsigned short"},
        // Text after the number: its leading number would be another value.
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned int>("  31 ms", std::dec); }),
         "Cannot convert string   31 ms into type unsigned int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned int>("6040001G", std::hex); }),
         "Cannot convert string 6040001G into type unsigned int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<int>("1.9", std::dec); }),
         "Cannot convert string 1.9 into type int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned int>("0x", std::dec); }),
         "Cannot convert string 0x into type unsigned int"},
        // The mark follows hexadecimal digits only, once.
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned int>("16h", std::dec); }),
         "Cannot convert string 16h into type unsigned int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned int>("0x1Fhh", std::dec); }),
         "Cannot convert string 0x1Fhh into type unsigned int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned short>("h", std::hex); }),
         "Cannot convert string h into type unsigned short"},
        // Outside the type, not wrapped into it.
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned int>("-1", std::dec); }),
         "Cannot convert string -1 into type unsigned int"},
        {OrxTest::messageOf<std::runtime_error>([] { from_string<unsigned int>("100000000", std::hex); }),
         "Cannot convert string 100000000 into type unsigned int"},
    };
    // Checks the thrown text first and the logged text second; both must carry the same message.
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, c.first);
        // One log line per failure. The capture spans the whole table, so the rows must differ in
        // text or type: two equal rows would log the same message twice and break the count of 1.
        EXPECT_EQ(1, exceptions.count("Exception std::runtime_error thrown: " + c.second));
    }
}

// Turns the attributes of one entry, written as in the configuration file, into a parsed entry.
// The string is pasted into the element unchanged, so it needs its own quotes and valid XML.
// Exceptions of parseObjDicEntry pass through to the caller, which the tests for refused input
// rely on.
Orx::tPreconfiguredObjDicEntry parse(const std::string& attributes)
{
    // The parsed tree has the root element as its child, while parseObjDicEntry expects the
    // element itself, hence get_child.
    return Orx::parseObjDicEntry(OrxTest::parseXml("<ObjDictEntry " + attributes + "/>").get_child("ObjDictEntry"));
}

// Copies the entry's data into a vector, so that one comparison covers both length and content.
std::vector<unsigned char> bytesOf(const Orx::tPreconfiguredObjDicEntry& parsed)
{
    const char* data = parsed.entry.dataBuffer();
    // The buffer size sets the end, so zero bytes are copied like others. The conversion to
    // unsigned char makes a stored 0xFF compare as 255, also where plain char is signed and would
    // give -1.
    return std::vector<unsigned char>(data, data + parsed.entry.getBufferSize());
}

// One accepted entry: the attributes to parse and what must come out of them.
struct EntryCase
{
    // The rows use string literals, which live as long as the program, so keeping the bare pointer
    // is enough.
    const char* attributes;
    unsigned short index;
    // 0 is expected where a row gives no SubIndex.
    unsigned char subIndex;
    // The bytes in buffer order, lowest byte first, as many as the Size attribute says.
    std::vector<unsigned char> bytes;
    // Milliseconds from Delay_ms; 0 is expected where a row leaves it out.
    int delay;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// EntryCase. It makes a failing row show its attributes; without it the raw bytes of the struct
// would be printed.
void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.attributes;
}

// Carries no state of its own. It ties the parameter type to a suite name, which TEST_P and the
// instantiation below both refer to.
class ParseObjDicEntryTest : public ::testing::TestWithParam<EntryCase>
{
};

// Runs once per row of the table below, each time with a new fixture object.
TEST_P(ParseObjDicEntryTest, GivesIndexValueBytesAndDelay)
{
    const EntryCase& c = GetParam();
    const Orx::tPreconfiguredObjDicEntry parsed = parse(c.attributes);
    EXPECT_EQ(c.index, parsed.entry.index());
    EXPECT_EQ(c.subIndex, parsed.entry.subIndex());
    // The length counts too: Value="31" with Size="2" must give {0x1F, 0}; a single byte 0x1F
    // would fail.
    EXPECT_EQ(c.bytes, bytesOf(parsed));
    EXPECT_EQ(c.delay, parsed.delay);
}

// Index, SubIndex and ValueHex are hexadecimal with or without a prefix, so SubIndex="10" means
// 16. Value is decimal unless it starts with 0x, so "255" gives 0xFF. The number has to fit Size,
// not its digits: "00FF" fits one byte. A value is stored lowest byte first, so 0x12345678 in four
// bytes becomes 78 56 34 12. The largest delay, 2147483647, is the limit of a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Entries, ParseObjDicEntryTest,
    ::testing::Values(EntryCase{R"(Index="6040" Size="2" Value="0x1F")", 0x6040, 0, {0x1F, 0}, 0},
                      EntryCase{R"(Index="0x6040" Size="2" ValueHex="1F")", 0x6040, 0, {0x1F, 0}, 0},
                      EntryCase{R"(Index="6040" Size="2" Value="31")", 0x6040, 0, {0x1F, 0}, 0},
                      // "0X" is the same prefix as "0x".
                      EntryCase{R"(Index="6040" Size="2" Value="0X1F")", 0x6040, 0, {0x1F, 0}, 0},
                      EntryCase{R"(Index="0X6040" SubIndex="0X0A" Size="2" ValueHex="0X1F")", 0x6040, 10,
                                {0x1F, 0}, 0},
                      // Blanks around the number and leading zeros.
                      EntryCase{R"(Index=" 6040 " SubIndex=" 01 " Size="2" Value=" 0x001F ")", 0x6040, 1,
                                {0x1F, 0}, 0},
                      EntryCase{R"(Index="00006040" Size="2" Value="  0031  " Delay_ms=" 7 ")", 0x6040, 0, {0x1F, 0},
                                7},
                      EntryCase{R"(Index="2000" Size="1" ValueHex=" 00FF ")", 0x2000, 0, {0xFF}, 0},
                      EntryCase{R"(Index="2000" SubIndex="10" Size="1" Value="255")", 0x2000, 16, {0xFF}, 0},
                      EntryCase{R"(Index="FFFF" SubIndex="FF" Size="2" ValueHex="FFFF")", 0xFFFF, 255,
                                {0xFF, 0xFF}, 0},
                      EntryCase{R"(Index="2000" Size="4" Value="4294967295" Delay_ms="2147483647")", 0x2000, 0,
                                {0xFF, 0xFF, 0xFF, 0xFF}, 2147483647},
                      EntryCase{R"(Index="2000" Size="4" Value="0x12345678" Delay_ms="20")", 0x2000, 0,
                                {0x78, 0x56, 0x34, 0x12}, 20},
                      // "Value" wins over "ValueHex".
                      EntryCase{R"(Index="2000" Size="1" Value="2" ValueHex="FF")", 0x2000, 0, {2}, 0},
                      // One "h" or "H" after a hexadecimal number, the CANopen way.
                      EntryCase{R"(Index="6040h" Size="2" Value="1")", 0x6040, 0, {1, 0}, 0},
                      EntryCase{R"(Index="6040H" SubIndex="0Ah" Size="2" ValueHex="1FH")", 0x6040, 10, {0x1F, 0},
                                0},
                      EntryCase{R"(Index=" 0x6040h " SubIndex=" 1h " Size="1" Value=" 0x1Fh ")", 0x6040, 1, {0x1F},
                                0},
                      EntryCase{R"(Index="2000" Size="1" Value="0x1Fh")", 0x2000, 0, {0x1F}, 0},
                      EntryCase{R"(Index="FFFFh" SubIndex="FFh" Size="4" ValueHex="FFFFFFFFh")", 0xFFFF, 255,
                                {0xFF, 0xFF, 0xFF, 0xFF}, 0}));

// Separates the kinds of failure: an unsupported size is a configuration exception, a missing
// attribute a bad path, and an attribute that holds no usable number bad data. With neither Value
// nor ValueHex present, the message names ValueHex.
TEST(ParseObjDicEntryErrorsTest, RefusesWhatWouldSendUndefinedOrNoBytes)
{
    // Must be in place before the first parse, whose log line is counted below.
    OrxTest::CLogCapture configuration("CfgLogger");
    // The number 1 would fit three bytes; it is the size itself that is refused.
    EXPECT_THROW(parse(R"(Index="2000" Size="3" Value="1")"), Orx::CConfigurationException);
    EXPECT_EQ(1, configuration.count("Data could not be set due to invalid data size. Supported sizes are 1,2 and "
                                     "4. Actual size is 3"));
    // Index is left out here, while Size and Value are fine.
    EXPECT_THROW(parse(R"(Size="1" Value="1")"), boost::property_tree::ptree_bad_path);
    // Size is read as a number as well, so a word fails as bad data before any value is written.
    EXPECT_THROW(parse(R"(Index="2000" Size="one" Value="1")"), boost::property_tree::ptree_bad_data);
    // A missing value has no number to write.
    EXPECT_EQ("Value \"\" of ObjDictEntry 2000h ValueHex is not a hexadecimal number from 0 to FF",
              OrxTest::messageOf<boost::property_tree::ptree_bad_data>([] { parse(R"(Index="2000" Size="1")"); }));
    // An element with no attributes at all fails in the same way as one that lacks just the Index.
    EXPECT_THROW(Orx::parseObjDicEntry(OrxTest::parseXml("<ObjDictEntry/>").get_child("ObjDictEntry")),
                 boost::property_tree::ptree_bad_path);
}

// Numbers that would be cut to another object or another value, and pauses
// that do not fit: refused, naming the attribute and its text.
struct SRefusedEntryCase
{
    const char* attributes;
    // The complete expected message; it is compared as a whole, so a change of wording in the
    // parser has to be made here too.
    const char* message;
};

void PrintTo(const SRefusedEntryCase& c, std::ostream* os)
{
    *os << c.attributes;
}

// A fixture of its own, because a parameterized suite has one parameter type and these rows hold a
// message where the others hold values.
class RefusedObjDicEntryTest : public ::testing::TestWithParam<SRefusedEntryCase>
{
};

TEST_P(RefusedObjDicEntryTest, NamesTheAttributeAndTheText)
{
    // The lambda needs no capture, since GetParam is a static member of the fixture.
    EXPECT_EQ(GetParam().message,
              OrxTest::messageOf<boost::property_tree::ptree_bad_data>([] { parse(GetParam().attributes); }));
}

// The limit in the message follows Size: 255 or FF for one byte, FFFF for two, 4294967295 for
// four. Its wording follows the base, so Value="0x" is reported as hexadecimal and Value="-" is
// not. Messages about Index lack the object number, as there is none yet; later attributes name
// 2000h. The checks keep numbers from being cut: 300 in one byte would become 300 - 256 = 44, and
// Index 10000 hexadecimal in 16 bits would become 0. The prefix "Entries" may repeat the one above
// because the suite names differ.
INSTANTIATE_TEST_SUITE_P(
    Entries, RefusedObjDicEntryTest,
    ::testing::Values(
        SRefusedEntryCase{R"(Index="zz" Size="1" Value="1")",
                          "Value \"zz\" of ObjDictEntry Index is not a hexadecimal number from 0 to FFFF"},
        SRefusedEntryCase{R"(Index="10000" Size="1" Value="1")",
                          "Value \"10000\" of ObjDictEntry Index is not a hexadecimal number from 0 to FFFF"},
        SRefusedEntryCase{R"(Index="-1" Size="1" Value="1")",
                          "Value \"-1\" of ObjDictEntry Index is not a hexadecimal number from 0 to FFFF"},
        SRefusedEntryCase{R"(Index="2000" SubIndex="300" Size="1" Value="1")",
                          "Value \"300\" of ObjDictEntry 2000h SubIndex is not a hexadecimal number from 0 to FF"},
        SRefusedEntryCase{R"(Index="2000" SubIndex="x" Size="1" Value="1")",
                          "Value \"x\" of ObjDictEntry 2000h SubIndex is not a hexadecimal number from 0 to FF"},
        SRefusedEntryCase{R"(Index="2000" Size="2" Value="0x12345678")",
                          "Value \"0x12345678\" of ObjDictEntry 2000h Value is not a hexadecimal number from 0 to "
                          "FFFF"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="300")",
                          "Value \"300\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="4" Value="4294967296")",
                          "Value \"4294967296\" of ObjDictEntry 2000h Value is not a number from 0 to 4294967295"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="-1")",
                          "Value \"-1\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="2" ValueHex="10000")",
                          "Value \"10000\" of ObjDictEntry 2000h ValueHex is not a hexadecimal number from 0 to "
                          "FFFF"},
        // Text after the number: its leading number would be another value.
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="12abc")",
                          "Value \"12abc\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="1.9")",
                          "Value \"1.9\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="1e3")",
                          "Value \"1e3\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="1F")",
                          "Value \"1F\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="1 2")",
                          "Value \"1 2\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="-")",
                          "Value \"-\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="00x5")",
                          "Value \"00x5\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="0x")",
                          "Value \"0x\" of ObjDictEntry 2000h Value is not a hexadecimal number from 0 to FF"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="0X")",
                          "Value \"0X\" of ObjDictEntry 2000h Value is not a hexadecimal number from 0 to FF"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="0x1Fhh")",
                          "Value \"0x1Fhh\" of ObjDictEntry 2000h Value is not a hexadecimal number from 0 to FF"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="0xh")",
                          "Value \"0xh\" of ObjDictEntry 2000h Value is not a hexadecimal number from 0 to FF"},
        // A decimal number takes no mark.
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="16h")",
                          "Value \"16h\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SRefusedEntryCase{R"(Index="2000" Size="1" ValueHex="FFhh")",
                          "Value \"FFhh\" of ObjDictEntry 2000h ValueHex is not a hexadecimal number from 0 to FF"},
        SRefusedEntryCase{R"(Index="2000" Size="1" ValueHex="100h")",
                          "Value \"100h\" of ObjDictEntry 2000h ValueHex is not a hexadecimal number from 0 to FF"},
        SRefusedEntryCase{R"(Index="2000" Size="1" ValueHex="FG")",
                          "Value \"FG\" of ObjDictEntry 2000h ValueHex is not a hexadecimal number from 0 to FF"},
        SRefusedEntryCase{R"(Index="2000" Size="1" ValueHex="0x0x5")",
                          "Value \"0x0x5\" of ObjDictEntry 2000h ValueHex is not a hexadecimal number from 0 to "
                          "FF"},
        SRefusedEntryCase{R"(Index="6040h junk" Size="1" Value="1")",
                          "Value \"6040h junk\" of ObjDictEntry Index is not a hexadecimal number from 0 to FFFF"},
        SRefusedEntryCase{R"(Index="6040 h" Size="1" Value="1")",
                          "Value \"6040 h\" of ObjDictEntry Index is not a hexadecimal number from 0 to FFFF"},
        SRefusedEntryCase{R"(Index="h" Size="1" Value="1")",
                          "Value \"h\" of ObjDictEntry Index is not a hexadecimal number from 0 to FFFF"},
        SRefusedEntryCase{R"(Index="2000" SubIndex="0xh" Size="1" Value="1")",
                          "Value \"0xh\" of ObjDictEntry 2000h SubIndex is not a hexadecimal number from 0 to FF"},
        SRefusedEntryCase{R"(Index="2000" SubIndex="1 sub" Size="1" Value="1")",
                          "Value \"1 sub\" of ObjDictEntry 2000h SubIndex is not a hexadecimal number from 0 to "
                          "FF"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="1" Delay_ms="2147483648")",
                          "Value \"2147483648\" of ObjDictEntry 2000h Delay_ms is not a whole number from 0 to "
                          "2147483647"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="1" Delay_ms="-1")",
                          "Value \"-1\" of ObjDictEntry 2000h Delay_ms is not a whole number from 0 to 2147483647"},
        SRefusedEntryCase{R"(Index="2000" Size="1" Value="1" Delay_ms="soon")",
                          "Value \"soon\" of ObjDictEntry 2000h Delay_ms is not a whole number from 0 to "
                          "2147483647"}));

} // namespace
