/*
 * Checks an INI file object that parses text into ordered sections and keys, converts values to
 * and from typed forms, and writes everything back. Tests either load a prepared file or fill a
 * fresh object in memory; reads and writes by name then work on that memory, and the disk changes
 * when updateFile is called. Many tests compare the written file byte for byte, which fixes the
 * blank lines, the order of entries and the place of comments. Others take a value through text
 * and back, or check which inputs fall back to the caller's default.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/support/TempDir.h"
#include "zub/IniFile.h"

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // Writes text to a file in the temporary folder and loads it.
    std::unique_ptr<Zub::CIniFile> loadText(const std::string& text, const std::string& name = "test.ini")
    {
        // The object keeps this path, so a later updateFile overwrites the same file that was
        // loaded.
        auto ini = std::make_unique<Zub::CIniFile>(m_dir.write(name, text));
        EXPECT_EQ(ini->load(), 0);
        return ini;
    }

    // Writes one value and reads it back as text.
    std::string valueOf(const Zub::CIniFile& ini, const std::string& section, const std::string& key)
    {
        std::string value;
        // The marker default tells an absent key apart from a key whose text is empty.
        ini.readString(section, key, "<missing>", value);
        return value;
    }

    OrxTest::CTempDir m_dir;
};

// std::tm counts years from 1900 and months from 0, so 2021 and March become 121 and 2. Fields not
// set here stay zero.
std::tm makeTm(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

// Both x entries are kept and can be reached by index, while a lookup by name gives the first one.
// On writing, spaces around "=" are gone, each section ends with a blank line and the file with
// one more, hence the three line ends after x=2.
TEST_F(IniFileTest, LoadKeepsRepeatedKeysInOrderAndWritesThemBack)
{
    auto ini = loadText("[A]\nx=1\ny = two words \nx=2\n");
    EXPECT_EQ(ini->sectionCount(), 1);
    EXPECT_EQ(ini->sectionName(0), "A");
    ASSERT_EQ(ini->keyCountInSection("A"), 3);
    EXPECT_EQ(ini->keyName("A", 0), "x");
    EXPECT_EQ(ini->keyName("A", 1), "y");
    EXPECT_EQ(ini->keyName("A", 2), "x");
    EXPECT_EQ(valueOf(*ini, "A", "x"), "1");
    EXPECT_EQ(valueOf(*ini, "A", "y"), "two words");

    ASSERT_EQ(ini->updateFile(), 0);
    EXPECT_EQ(OrxTest::CTempDir::read(m_dir.file("test.ini")), "[A]\nx=1\ny=two words\nx=2\n\n\n");
}

TEST_F(IniFileTest, SectionHeaderNames)
{
    // Spaces outside the brackets are trimmed, those inside are kept. One closing bracket is
    // removed and the text after it joins the name, so "[[B]]" gives "[B]". The key on the next
    // line proves that the section was really opened under that name.
    const struct { const char* line; const char* name; } cases[] = {
        {"[Motor 1] extra", "Motor 1 extra"},
        {"[[B]]", "[B]"},
        {"[ spaced ]", " spaced "},
        {"[]", ""},
        {"[NoClose", "NoClose"},  // no "]": the rest of the line is the name
        {"  [Indented]  ", "Indented"},
    };
    for (const auto& c : cases) {
        auto ini = loadText(std::string(c.line) + "\nk=v\n");
        ASSERT_EQ(ini->sectionCount(), 1) << c.line;
        EXPECT_EQ(ini->sectionName(0), c.name) << c.line;
        EXPECT_EQ(valueOf(*ini, c.name, "k"), "v") << c.line;
    }
}

// A line without "=" is dropped, and "=5" is stored under an empty key name. The split is at the
// first "=", so a gets "b = c ; d": a later "=" or ";" belongs to the value, and quotes are kept.
// That leaves four keys.
TEST_F(IniFileTest, KeyLines)
{
    auto ini = loadText("[S]\nnovalue\n=5\na = b = c ; d\n\tname\t=\t\"quoted\"\nempty=\n");
    ASSERT_EQ(ini->keyCountInSection("S"), 4);
    EXPECT_FALSE(ini->existsKey("S", "novalue"));
    EXPECT_EQ(valueOf(*ini, "S", ""), "5");
    EXPECT_EQ(valueOf(*ini, "S", "a"), "b = c ; d");
    EXPECT_EQ(valueOf(*ini, "S", "name"), "\"quoted\"");
    EXPECT_EQ(valueOf(*ini, "S", "empty"), "");
}

TEST_F(IniFileTest, WindowsLineEndsAreStripped)
{
    auto ini = loadText("[A]\r\nx=1\r\n\r\n[B]\r\ny = 2 \r\n");
    EXPECT_EQ(ini->sectionName(0), "A");
    EXPECT_EQ(ini->sectionName(1), "B");
    EXPECT_EQ(valueOf(*ini, "A", "x"), "1");
    EXPECT_EQ(ini->readInteger("B", "y", -1), 2);
}

// A comment belongs to the entry that follows it, or to the end of the file when nothing follows.
// Indentation, blank lines and the line without "=" are lost on the first rewrite, so the second
// rewrite must give identical bytes.
TEST_F(IniFileTest, CommentsStayBeforeTheirEntryAndAtTheEnd)
{
    auto ini = loadText("  ; one\n\t# two\n\n[A]\n; about k\n\nk=v\nnovalue\n[B]\nm=n\n ; tail 1\n# tail 2\n");
    ASSERT_EQ(ini->updateFile(), 0);
    EXPECT_EQ(OrxTest::CTempDir::read(m_dir.file("test.ini")),
              "; one\n# two\n[A]\n; about k\nk=v\n\n[B]\nm=n\n\n; tail 1\n# tail 2\n\n");

    // The written form is stable under a second round trip.
    Zub::CIniFile again(m_dir.file("test.ini"));
    ASSERT_EQ(again.load(), 0);
    ASSERT_EQ(again.updateFile(), 0);
    EXPECT_EQ(OrxTest::CTempDir::read(m_dir.file("test.ini")),
              "; one\n# two\n[A]\n; about k\nk=v\n\n[B]\nm=n\n\n; tail 1\n# tail 2\n\n");
}

// Early keys create a section with an empty name, and the leading comment stays with the key, not
// the header. Writing that section as "[]" lets the next load find the key under the same name.
TEST_F(IniFileTest, KeysBeforeTheFirstSectionAreKeptUnderTheEmptyName)
{
    auto ini = loadText("; lead\nearly=1\n[A]\nx=2\n");
    ASSERT_EQ(ini->sectionCount(), 2);
    EXPECT_EQ(ini->sectionName(0), "");
    EXPECT_EQ(ini->readInteger("", "early", 0), 1);
    EXPECT_EQ(ini->readInteger("A", "x", 0), 2);
    ASSERT_EQ(ini->updateFile(), 0);
    EXPECT_EQ(OrxTest::CTempDir::read(m_dir.file("test.ini")), "[]\n; lead\nearly=1\n\n[A]\nx=2\n\n\n");

    Zub::CIniFile again(m_dir.file("test.ini"));
    ASSERT_EQ(again.load(), 0);
    EXPECT_EQ(again.readInteger("", "early", 0), 1);
}

TEST_F(IniFileTest, LongLinesAreReadWhole)
{
    const std::string longValue(1000, 'v');
    const std::string longName(300, 'n');
    auto ini = loadText("[" + longName + "]\nk=" + longValue + "\n; " + std::string(600, 'c') + "\n");
    EXPECT_EQ(ini->sectionName(0), longName);
    EXPECT_EQ(valueOf(*ini, longName, "k"), longValue);
    // The long comment has to stay one comment; a count other than 1 would mean that part of it
    // was taken for a key.
    ASSERT_EQ(ini->keyCountInSection(longName), 1);
}

TEST_F(IniFileTest, LastLineWithoutLineEnd)
{
    auto ini = loadText("[A]\nx=1");
    EXPECT_EQ(ini->readInteger("A", "x", 0), 1);
}

// The prefix picks the base: "0x" hexadecimal, another leading "0" octal, otherwise decimal.
// Parsing stops at the first character that does not fit, so "12abc" gives 12, and text without a
// leading number gives the default. Hexadecimal and octal cover the full 32-bit pattern, which is
// why 0xFFFFFFFF reads as -1.
TEST_F(IniFileTest, ReadIntegerFormats)
{
    const struct { const char* text; int32_t expected; } cases[] = {
        {"0x1F", 31},
        {"017", 15},
        {"0X1F", 0},  // only a lower-case "x" means hexadecimal; the rest is octal
        {"-5", -5},
        {"42", 42},
        {"0", 0},
        {"abc", -77},
        {"", -77},
        {"  7", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"0x7FFFFFFF", INT32_MAX},
        {"0x80000000", INT32_MIN},
        {"0xFFFFFFFF", -1},
        {"037777777777", -1},
        {"09", 0},    // octal stops at the 9
        {"12abc", 12},
    };
    Zub::CIniFile ini(m_dir.file("unused.ini"));
    for (const auto& c : cases) {
        ini.writeString("S", "k", c.text);
        EXPECT_EQ(ini.readInteger("S", "k", -77), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(ini.readInteger("S", "missing", -77), -77);
    EXPECT_EQ(ini.readInteger("Missing", "k", -77), -77);
}

// A bool is read as a number: any non-zero value here gives 1, and the word "true" is no number,
// so it yields the default whichever way that is set.
TEST_F(IniFileTest, ReadBoolAndFloat)
{
    Zub::CIniFile ini(m_dir.file("unused.ini"));
    const struct { const char* text; bool def; int32_t expected; } bools[] = {
        {"true", false, 0}, {"true", true, 1}, {"2", false, 1}, {"0", true, 0}, {"1", false, 1}, {"", true, 1},
    };
    for (const auto& c : bools) {
        ini.writeString("S", "b", c.text);
        EXPECT_EQ(ini.readBool("S", "b", c.def), c.expected) << c.text << " default " << c.def;
    }
    const struct { const char* text; double expected; } floats[] = {
        {"3.25", 3.25}, {"-1e3", -1000.0}, {"7", 7.0}, {"x", 9.5}, {"", 9.5},
    };
    for (const auto& c : floats) {
        ini.writeString("S", "f", c.text);
        EXPECT_DOUBLE_EQ(ini.readFloat("S", "f", 9.5), c.expected) << c.text;
    }
}

// The argument type selects the hexadecimal overload and its width: two digits for char, four for
// int16_t, eight for int32_t. Without the casts, -1 would be an int and not show as 0xFFFF. Octal
// zero is a single "0", with no extra prefix.
TEST_F(IniFileTest, WriteFormats)
{
    Zub::CIniFile ini(m_dir.file("unused.ini"));
    ini.writeIntHex("S", "h16", int16_t(-1));
    ini.writeIntHex("S", "h16b", int16_t(0x1A));
    ini.writeIntHex("S", "h8", static_cast<char>(0xF5));
    ini.writeIntHex("S", "h8b", static_cast<char>(0x0A));
    ini.writeIntHex("S", "h32", int32_t(-1));
    ini.writeIntHex("S", "h32b", int32_t(0x1234));
    ini.writeIntOctal("S", "o8", 8);
    ini.writeIntOctal("S", "o0", 0);
    ini.writeIntOctal("S", "oneg", -1);
    ini.writeInteger("S", "min", INT32_MIN);
    ini.writeInteger("S", "max", INT32_MAX);
    ini.writeFloat("S", "half", 0.5);
    ini.writeFloat("S", "big", 1e20);
    ini.writeBool("S", "yes", true);
    ini.writeBool("S", "no", false);

    const struct { const char* key; const char* text; } expected[] = {
        {"h16", "0xFFFF"}, {"h16b", "0x001A"}, {"h8", "0xF5"}, {"h8b", "0x0A"},
        {"h32", "0xFFFFFFFF"}, {"h32b", "0x00001234"},
        {"o8", "010"}, {"o0", "0"}, {"oneg", "037777777777"},
        {"min", "-2147483648"}, {"max", "2147483647"},
        {"half", "0.5"}, {"big", "1e+20"}, {"yes", "1"}, {"no", "0"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(valueOf(ini, "S", e.key), e.text) << e.key;
}

// Negative values travel as bit patterns, for example -300 as 0xFFFFFED4, and must come back
// signed. The default 99 is not among the values, so a failed read cannot pass unnoticed.
TEST_F(IniFileTest, IntegerRoundTripsInEveryFormat)
{
    const int32_t values[] = {0, 1, 8, 255, -1, -300, 0x1234, INT32_MIN, INT32_MAX};
    Zub::CIniFile ini(m_dir.file("round.ini"));
    for (int32_t v : values) {
        ini.writeInteger("S", "dec", v);
        ini.writeIntHex("S", "hex", v);
        ini.writeIntOctal("S", "oct", v);
        ASSERT_EQ(ini.updateFile(), 0);
        Zub::CIniFile reread(m_dir.file("round.ini"));
        ASSERT_EQ(reread.load(), 0);
        EXPECT_EQ(reread.readInteger("S", "dec", 99), v);
        EXPECT_EQ(reread.readInteger("S", "hex", 99), v);
        EXPECT_EQ(reread.readInteger("S", "oct", 99), v);
    }
}

TEST_F(IniFileTest, DatesAreMonthFirst)
{
    Zub::CIniFile ini(m_dir.file("unused.ini"));
    ini.writeDate("S", "d", makeTm(2021, 3, 5, 0, 0));
    EXPECT_EQ(valueOf(ini, "S", "d"), "03-05-2021");

    std::tm def = makeTm(1999, 12, 31, 7, 8);
    def.tm_sec = 9;
    const std::tm read = ini.readDate("S", "d", def);
    EXPECT_EQ(read.tm_mday, 5);
    EXPECT_EQ(read.tm_mon, 2);
    EXPECT_EQ(read.tm_year, 121);
    // The fields that the text does not carry come from the default.
    EXPECT_EQ(read.tm_hour, 7);
    EXPECT_EQ(read.tm_min, 8);
    EXPECT_EQ(read.tm_sec, 9);

    // Text in another order, with other separators or cut short is refused as a whole; year 99 is
    // the 1999 of the default.
    for (const char* bad : {"2021-03-05", "03/05/2021", "", "03-05"}) {
        ini.writeString("S", "d", bad);
        EXPECT_EQ(ini.readDate("S", "d", def).tm_year, 99) << bad;
    }
}

// The written hour is the hour modulo 12 with PM from 12 on, so noon and midnight both show 00.
// writeTime changes the caller's record, as 23 becomes 11, so each pass builds a new one.
TEST_F(IniFileTest, TimesUseTheTwelveHourForm)
{
    Zub::CIniFile ini(m_dir.file("unused.ini"));
    const struct { int hour; int minute; const char* text; int hourAfter; } writes[] = {
        {12, 30, "00:30PM", 0}, {0, 15, "00:15AM", 0}, {11, 59, "11:59AM", 11}, {23, 5, "11:05PM", 11},
    };
    for (const auto& w : writes) {
        std::tm t = makeTm(2020, 1, 1, w.hour, w.minute);
        ini.writeTime("S", "t", t);
        EXPECT_EQ(valueOf(ini, "S", "t"), w.text);
        EXPECT_EQ(t.tm_hour, w.hourAfter) << "the caller's record is left reduced";
    }

    // PM adds 12 to the hour in the text, which turns "00:30PM" back into 12:30. The suffix must
    // be upper case and follow the minutes directly, otherwise the default 3:04 comes back. The
    // date fields are taken from the default too.
    const std::tm def = makeTm(2020, 1, 1, 3, 4);
    const struct { const char* text; int hour; int minute; } reads[] = {
        {"00:30PM", 12, 30}, {"00:15AM", 0, 15}, {"12:30PM", 24, 30}, {"08:30AM", 8, 30},
        {"08:30 AM", 3, 4}, {"08:30am", 3, 4}, {"08:30", 3, 4}, {"", 3, 4},
    };
    for (const auto& r : reads) {
        ini.writeString("S", "t", r.text);
        const std::tm t = ini.readTime("S", "t", def);
        EXPECT_EQ(t.tm_hour, r.hour) << r.text;
        EXPECT_EQ(t.tm_min, r.minute) << r.text;
        EXPECT_EQ(t.tm_mday, 1) << r.text;
    }
}

TEST_F(IniFileTest, CurrentDateAndTimeAreWritten)
{
    Zub::CIniFile ini(m_dir.file("unused.ini"));
    ini.writeCurrentDate("S", "d");
    ini.writeCurrentTime("S", "t");
    // The default year is 1900, so a tm_year of at least 120 can only come from text that was
    // parsed.
    const std::tm def = makeTm(1900, 1, 1, 0, 0);
    EXPECT_GE(ini.readDate("S", "d", def).tm_year, 120);
    EXPECT_EQ(valueOf(ini, "S", "t").size(), 7u);
}

TEST_F(IniFileTest, BinaryData)
{
    Zub::CIniFile ini(m_dir.file("unused.ini"));
    const uint8_t data[] = {0x01, 0xAB};
    ini.writeBinaryData("S", "b", data, 2);
    EXPECT_EQ(valueOf(ini, "S", "b"), "01AB");
    ini.writeBinaryData("S", "none", data, 0);
    EXPECT_EQ(valueOf(ini, "S", "none"), "");

    // Two digits make one byte, in either letter case. An odd length or a bad digit gives 0 bytes
    // even when the first pair is valid, as in "01XY". A smaller capacity only cuts the result:
    // "01AB" with room for one byte returns 1.
    const struct { const char* text; int capacity; int count; } cases[] = {
        {"01ab", 8, 2}, {"01AB", 8, 2}, {"01A", 8, 0}, {"01AB", 1, 1}, {"", 8, 0}, {"01AB", 0, 0},
        {"01XY", 8, 0}, {"0G", 8, 0},
    };
    for (const auto& c : cases) {
        ini.writeString("S", "r", c.text);
        uint8_t out[8] = {};
        EXPECT_EQ(ini.readBinaryData("S", "r", out, c.capacity), c.count) << c.text;
        if (c.count >= 1) {
            EXPECT_EQ(out[0], 0x01);
        }
        if (c.count >= 2) {
            EXPECT_EQ(out[1], 0xAB);
        }
    }
    uint8_t out[4] = {};
    EXPECT_EQ(ini.readBinaryData("S", "missing", out, 4), 0);
    EXPECT_EQ(ini.readBinaryData("S", "b", nullptr, 4), 0);
    EXPECT_EQ(ini.readBinaryData("S", "b", out, -1), 0);
}

TEST_F(IniFileTest, NamesAreCaseSensitiveAndIndexesBounded)
{
    Zub::CIniFile ini(m_dir.file("unused.ini"));
    ini.writeString("A", "k", "v");
    EXPECT_TRUE(ini.existsSection("A"));
    EXPECT_FALSE(ini.existsSection("a"));
    EXPECT_TRUE(ini.existsKey("A", "k"));
    EXPECT_FALSE(ini.existsKey("A", "K"));
    EXPECT_FALSE(ini.existsKey("B", "k"));
    EXPECT_EQ(ini.sectionName(1), "");
    EXPECT_EQ(ini.keyName("A", 1), "");
    EXPECT_EQ(ini.keyName("B", 0), "");
    // A missing section counts as -1, so it cannot be mistaken for one without keys.
    EXPECT_EQ(ini.keyCountInSection("B"), -1);
}

TEST_F(IniFileTest, FreshObjectWritesOnlyWhatWasWritten)
{
    const std::string path = m_dir.file("fresh.ini");
    Zub::CIniFile ini(path);
    ini.writeInteger("OD", "1000", 401);
    ini.writeString("OD", "1008", "name");
    ini.writeInteger("Other", "x", 1);
    ini.writeInteger("OD", "1000", 402);  // replaces in place
    ASSERT_EQ(ini.updateFile(), 0);
    EXPECT_EQ(OrxTest::CTempDir::read(path), "[OD]\n1000=402\n1008=name\n\n[Other]\nx=1\n\n\n");
}

TEST_F(IniFileTest, WriteKeepsCommentAndPlaceOfExistingKey)
{
    auto ini = loadText("[A]\n; c1\nx=1\ny=2\n");
    ini->writeInteger("A", "x", 5);
    ASSERT_EQ(ini->updateFile(), 0);
    EXPECT_EQ(OrxTest::CTempDir::read(m_dir.file("test.ini")), "[A]\n; c1\nx=5\ny=2\n\n\n");
}

// Each CR or LF in a value or name becomes one space, so the CR LF pair leaves two. Without that,
// the value would be read back as a new section and key, and a name would break its own line.
TEST_F(IniFileTest, WrittenTextCannotAddEntries)
{
    const std::string path = m_dir.file("inject.ini");
    Zub::CIniFile ini(path);
    ini.writeString("S", "k", "a\n[Evil]\r\nx=1");
    ini.writeString("S\nT", "k\nz", "v");
    EXPECT_EQ(valueOf(ini, "S", "k"), "a [Evil]  x=1");
    ASSERT_EQ(ini.updateFile(), 0);

    Zub::CIniFile reread(path);
    ASSERT_EQ(reread.load(), 0);
    EXPECT_EQ(reread.sectionCount(), 2);
    EXPECT_FALSE(reread.existsSection("Evil"));
    EXPECT_EQ(valueOf(reread, "S", "k"), "a [Evil]  x=1");
    EXPECT_EQ(valueOf(reread, "S T", "k z"), "v");
}

TEST_F(IniFileTest, NulByteInAValueDoesNotSwallowTheNextLine)
{
    const std::string path = m_dir.file("nul.ini");
    Zub::CIniFile ini(path);
    // The length is given because building the string from the literal alone would stop at the
    // NUL.
    const std::string withNul("a\0b", 3);
    ini.writeString("S", "k", withNul);
    ini.writeInteger("S", "next", 7);
    ASSERT_EQ(ini.updateFile(), 0);

    Zub::CIniFile reread(path);
    ASSERT_EQ(reread.load(), 0);
    EXPECT_EQ(reread.keyCountInSection("S"), 2);
    EXPECT_EQ(valueOf(reread, "S", "k"), withNul);
    EXPECT_EQ(reread.readInteger("S", "next", 0), 7);
}

// Reaches the protected formatter the way a derived class would.
class CFormattingIniFile : public Zub::CIniFile
{
public:
    using Zub::CIniFile::CIniFile;
    using Zub::CIniFile::writeIntFormated;
};

// The value is a 32-bit integer, but the length letters in the format decide how many bytes printf
// reads, so the argument has to be widened or narrowed to match. -1 with "%lX" must give eight F
// digits, not sixteen, and with "%hX" four.
TEST_F(IniFileTest, WriteIntFormatedPassesTheSizeItsFormatReads)
{
    CFormattingIniFile ini(m_dir.file("unused.ini"));
    const struct { const char* format; int32_t value; const char* text; } cases[] = {
        {"%ld", -5, "-5"},                   // "%ld" reads a 64-bit long here
        {"%ld", INT32_MIN, "-2147483648"},
        {"%lX", -1, "FFFFFFFF"},             // unsigned forms show the 32-bit pattern
        {"%#lo", 8, "010"},
        {"0x%04hX", -1, "0xFFFF"},
        {"0x%08lX", 0x1234, "0x00001234"},
        {"%llu", -1, "4294967295"},
        {"%+d", 3, "+3"},
        {"[%5i]", 42, "[   42]"},
        {"100%% %u", 7, "100% 7"},
    };
    for (const auto& c : cases) {
        ini.writeIntFormated("S", "k", c.value, c.format);
        EXPECT_EQ(valueOf(ini, "S", "k"), c.text) << c.format;
    }

    // Formats that would read an argument that is not there write nothing.
    for (const char* bad : {"%s", "%d %d", "%*d", "%n", "%f", "no conversion", "%", "%l", "%jd", ""}) {
        // One integer conversion is required: a star needs a second argument, and "%s", "%n" and
        // "%f" expect other types. Text with no conversion at all is refused too. The key is
        // shared by all cases, so a single accepted format would also fail the checks after it.
        ini.writeIntFormated("S", "bad", 1, bad);
        EXPECT_FALSE(ini.existsKey("S", "bad")) << bad;
    }
    ini.writeIntFormated("S", "bad", 1, nullptr);
    EXPECT_FALSE(ini.existsKey("S", "bad"));
}

// Loading does not clear or merge: the second load adds another section A. Counting and writing by
// name stop at the first copy, so only that x becomes 7.
TEST_F(IniFileTest, LoadTwiceAppendsAndNamesReachFirstCopies)
{
    auto ini = loadText("[A]\nx=1\n");
    ASSERT_EQ(ini->load(), 0);
    EXPECT_EQ(ini->sectionCount(), 2);
    EXPECT_EQ(ini->keyCountInSection("A"), 1);
    ini->writeInteger("A", "x", 7);
    ASSERT_EQ(ini->updateFile(), 0);
    EXPECT_EQ(OrxTest::CTempDir::read(m_dir.file("test.ini")), "[A]\nx=7\n\n[A]\nx=1\n\n\n");
}

// Each call removes one match, the first. After x=1 is gone, x=3 answers to the name; after the
// first A is gone, the second A with w=4 does. Deleting something that does not exist still
// returns 0.
TEST_F(IniFileTest, EraseAndDelete)
{
    auto ini = loadText("[A]\nx=1\ny=2\nx=3\n[B]\nz=1\n[A]\nw=4\n");
    EXPECT_EQ(ini->deleteKey("A", "x"), 0);
    // The repeated x is now the one reached by name.
    EXPECT_EQ(ini->readInteger("A", "x", 0), 3);
    EXPECT_EQ(ini->keyCountInSection("A"), 2);
    EXPECT_EQ(ini->deleteKey("A", "nothing"), 0);
    EXPECT_EQ(ini->deleteKey("Nothing", "x"), 0);

    EXPECT_EQ(ini->eraseSection("A"), 0);
    EXPECT_EQ(ini->sectionCount(), 2);
    EXPECT_EQ(ini->readInteger("A", "w", 0), 4);
    EXPECT_EQ(ini->eraseSection("Nothing"), 0);
    EXPECT_EQ(ini->eraseSection("A"), 0);
    EXPECT_FALSE(ini->existsSection("A"));
    ASSERT_EQ(ini->updateFile(), 0);
    EXPECT_EQ(OrxTest::CTempDir::read(m_dir.file("test.ini")), "[B]\nz=1\n\n\n");
}

// Trailing comments are held apart from the sections, so clear leaves them and the next write puts
// them out alone.
TEST_F(IniFileTest, ClearKeepsPathAndTrailingComments)
{
    auto ini = loadText("[A]\nx=1\n; end\n");
    ini->clear();
    EXPECT_EQ(ini->sectionCount(), 0);
    ASSERT_EQ(ini->updateFile(), 0);
    EXPECT_EQ(OrxTest::CTempDir::read(m_dir.file("test.ini")), "; end\n\n");
}

TEST_F(IniFileTest, LoadOfMissingFileChangesNothing)
{
    Zub::CIniFile ini(m_dir.file("absent.ini"));
    ini.writeInteger("A", "x", 1);
    EXPECT_EQ(ini.load(), -2);
    EXPECT_EQ(ini.sectionCount(), 1);
    EXPECT_EQ(ini.readInteger("A", "x", 0), 1);
}

TEST_F(IniFileTest, UpdateFileReportsFailures)
{
    Zub::CIniFile noFolder(m_dir.file("no/such/folder/x.ini"));
    noFolder.writeInteger("A", "x", 1);
    EXPECT_EQ(noFolder.updateFile(), -2);

    // Opening succeeds but every write fails: the failure must not be reported
    // as success.
    Zub::CIniFile full("/dev/full");
    // On Linux, /dev/full accepts the open and fails writes as if the disk were full. With
    // buffered output the error may appear only at a flush or close, so those results matter as
    // well.
    full.writeString("A", "x", std::string(10000, 'v'));
    EXPECT_EQ(full.updateFile(), -5);
}

TEST_F(IniFileTest, LoadOfAFolderIsAnError)
{
    // Opening a folder for reading succeeds; the first read fails.
    Zub::CIniFile ini(m_dir.path());
    EXPECT_EQ(ini.load(), -5);
    EXPECT_EQ(ini.sectionCount(), 0);
}

} // namespace
