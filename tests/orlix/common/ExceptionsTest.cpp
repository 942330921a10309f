// Texts, bases, error codes and construction logging of the exception classes.
#include "orlix/common/Exceptions.h"
#include "orlix/common/NamedObject.h"

#include "tests/orlix/common/TestNamedObject.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <functional>
#include <locale>
#include <string>
#include <utility>

namespace {

// Name of the logger to which the exception constructors write; the captures in these tests attach
// to it.
const char* kExceptionLogger = "ExceptionLogger";

using CNamed = OrxTest::CTestNamedObject;

// Counts the calls of countingText(). It is shared by the whole process, so a test sets it to zero
// before it relies on the number.
int g_textCalls = 0;
// Answers by the sign of the code, which shows that the function is given the code as passed in:
// -0xabc yields "negative" although the message prints the absolute value 0xabc.
const char* countingText(int code)
{
    ++g_textCalls;
    return code < 0 ? "negative" : "positive";
}

// Stands for a text function that knows no text for a code.
const char* nullText(int)
{
    return nullptr;
}

// One row of the text table: how to build an exception, what it must say, and how many log records
// its construction must leave.
struct TextCase
{
    const char* label;
    // The build is deferred because the log capture has to be in place before the constructor
    // runs.
    std::function<std::string()> build;   // builds the exception, returns what()
    std::string expected;
    int warnings;                          // records on ExceptionLogger
};

// Returns a callable that builds an E and copies its text into a string, since the pointer from
// what() is valid no longer than the temporary exception. The arguments are captured by value, so
// they outlive the call of whatOf(). E is named by the caller and the argument types are deduced,
// which is why the rows spell out types such as uint8_t and std::string.
template <class E, class... Args>
std::function<std::string()> whatOf(Args... args)
{
    return [=]() { return std::string(E(args...).what()); };
}

} // namespace

TEST(Exceptions, TextsAndConstructionLogging)
{
    const CNamed pump("Pump1");
    // The table text for 1036 followed by the place of the access. The index is hexadecimal
    // without a prefix, the sub-index follows "sub", and the node appears in hexadecimal and
    // decimal after two blanks.
    const std::string sdo1036 =
        "Error 0x40c (1036d) - SDO transfer error - object does not exist in the object "
        "dictionary when accessing object dictionary entry 1A00sub1 of CANopen node  0x7f (127d).";

    // Codes are printed as absolute values, so 1036 and -1036 give one text. For the SDO exception
    // the object dictionary entry is added for -1024 down to -1279; the neighbours -1023 and -1280
    // and the code -515 keep the plain text. The sub-index is decimal (FFFFsub255) and a small
    // index isn't padded (100sub0). A configuration exception built with an object, the null
    // pointer exception and the range exception leave no log record.
    const TextCase cases[] = {
        {"configuration", whatOf<Orx::CConfigurationException>(std::string("bad config")),
         "bad config", 1},
        {"configuration for object",
         [&]() { return std::string(Orx::CConfigurationException(&pump, "no bus").what()); },
         "Pump1 caused exception: no bus", 0},
        {"parser", whatOf<Orx::CParserException>(std::string("p")), "p", 1},
        {"property", whatOf<Orx::CPropertyException>(std::string("prop")), "prop", 1},
        {"unsupported", whatOf<Orx::CUnsupportedOperation>(std::string("nope")), "nope", 1},
        {"plugin", whatOf<Orx::CPluginLoadingException>(std::string("x.so")), "x.so", 1},
        {"null pointer", whatOf<Orx::CNullPointerException>(std::string("null!")), "null!", 0},
        {"null pointer without text", []() { return std::string(Orx::CNullPointerException().what()); },
         "", 0},
        {"code 0", whatOf<Orx::CDeviceAccessException>(0), "Error 0x0 (0d) - No error", 1},
        {"code -515", whatOf<Orx::CDeviceAccessException>(-515),
         "Error 0x203 (515d) - Unexpected exception during program execution", 1},
        {"code 1036", whatOf<Orx::CDeviceAccessException>(1036),
         "Error 0x40c (1036d) - SDO transfer error - object does not exist in the object dictionary", 1},
        {"code -1036", whatOf<Orx::CDeviceAccessException>(-1036),
         "Error 0x40c (1036d) - SDO transfer error - object does not exist in the object dictionary", 1},
        {"code with text function", whatOf<Orx::CDeviceAccessException>(-0xabc, &countingText),
         "Error 0xabc (2748d) - negative", 1},
        {"code with message", whatOf<Orx::CDeviceAccessException>(20, std::string("as given")),
         "as given", 1},
        {"message only", whatOf<Orx::CDeviceAccessException>(std::string("msg")), "msg", 1},
        {"sdo -1036", whatOf<Orx::CSdoTransferException>(-1036, uint8_t(127), uint16_t(0x1A00), uint8_t(1)),
         sdo1036, 1},
        {"sdo -1024 small index", whatOf<Orx::CSdoTransferException>(-1024, uint8_t(31), uint16_t(0x100), uint8_t(0)),
         "Error 0x400 (1024d) - SDO transfer error when accessing object dictionary entry 100sub0 "
         "of CANopen node  0x1f (31d).", 1},
        {"sdo -1279", whatOf<Orx::CSdoTransferException>(-1279, uint8_t(255), uint16_t(0xFFFF), uint8_t(255)),
         "Error 0x4ff (1279d) - SDO transfer aborted - manufacturer specific error when accessing "
         "object dictionary entry FFFFsub255 of CANopen node  0xff (255d).", 1},
        {"sdo -1023 outside", whatOf<Orx::CSdoTransferException>(-1023, uint8_t(1), uint16_t(0x1000), uint8_t(0)),
         "Error 0x3ff (1023d) - Unknown error or invalid error code", 1},
        {"sdo -1280 outside", whatOf<Orx::CSdoTransferException>(-1280, uint8_t(1), uint16_t(0x1000), uint8_t(0)),
         "Error 0x500 (1280d) - Unknown error or invalid error code", 1},
        {"sdo -515 outside", whatOf<Orx::CSdoTransferException>(-515, uint8_t(1), uint16_t(0x1000), uint8_t(0)),
         "Error 0x203 (515d) - Unexpected exception during program execution", 1},
        {"range", whatOf<Orx::COutOfRangeException>(0.0, 12.5, 10.0, std::string("Cannot set maximum syringe volume.")),
         "Cannot set maximum syringe volume. Value 12.5 - range [0...10]", 0},
        {"range precision", whatOf<Orx::COutOfRangeException>(0.1, 1234567.0, -1e-7, std::string("m")),
         "m Value 1.23457e+06 - range [0.1...-1e-07]", 0},
        {"bad cast", whatOf<Orx::CBadCastException>(std::string("not a pump")), "not a pump", 1},
    };

    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new capture for each row makes the record count start at zero, so a row can't see the
        // records of the one before.
        OrxTest::CLogCapture log(kExceptionLogger);
        EXPECT_EQ(c.expected, c.build());
        EXPECT_EQ(c.warnings, static_cast<int>(log.records().size()));
        // Whatever was logged must be a warning; for rows that expect no record the loop has
        // nothing to check.
        for (const OrxTest::CLogRecord& record : log.records())
            EXPECT_EQ(log4cplus::WARN_LOG_LEVEL, record.level);
    }
}

TEST(Exceptions, LogRecordTexts)
{
    // The exceptions below are temporaries that are never thrown: construction alone writes the
    // record.
    OrxTest::CLogCapture log(kExceptionLogger);
    Orx::CConfigurationException("cfg");
    Orx::CPluginLoadingException("lib.so missing");
    Orx::CDeviceAccessException(-1036);
    // The SDO exception is also a device access exception, yet it leaves one record with the
    // complete text and no earlier record from its base.
    Orx::CSdoTransferException(-1036, 127, 0x1A00, 1);
    // The extra parentheses keep the commas of the braced list from being read as separate macro
    // arguments.
    EXPECT_EQ((std::vector<std::string>{
                  "Exception: cfg",
                  "PluginLoadingException: lib.so missing",
                  "Exception: Error 0x40c (1036d) - SDO transfer error - object does not exist in "
                  "the object dictionary",
                  "Exception: Error 0x40c (1036d) - SDO transfer error - object does not exist in "
                  "the object dictionary when accessing object dictionary entry 1A00sub1 of "
                  "CANopen node  0x7f (127d).",
              }),
              log.messages());
}

TEST(Exceptions, TextFunctionIsAskedAgainForTheLogRecord)
{
    {
        // The counter still holds the calls made by other tests in this process, so it is cleared
        // before each measurement.
        g_textCalls = 0;
        Orx::CDeviceAccessException e(5, &countingText);
        EXPECT_EQ(1, g_textCalls);   // logger is off: text composed once
    }
    {
        // The capture makes the logger accept warnings, and that is what causes the second call of
        // the text function.
        OrxTest::CLogCapture log(kExceptionLogger);
        g_textCalls = 0;
        Orx::CDeviceAccessException e(5, &countingText);
        // One call composes the text for what() and another the text for the log record. A text
        // function may therefore run twice for one exception and should give the same answer both
        // times.
        EXPECT_EQ(2, g_textCalls);
        EXPECT_EQ(1, log.count("Exception: Error 0x5 (5d) - positive"));
    }
}

TEST(Exceptions, MissingTextsDoNotCrash)
{
    // A null text counts as empty: the number and the separator remain, including the blank at the
    // end.
    EXPECT_STREQ("Error 0x7 (7d) - ", Orx::CDeviceAccessException(7, &nullText).what());
    // A missing text function falls back to the SDK table.
    EXPECT_STREQ(Orx::CDeviceAccessException(7).what(),
                 Orx::CDeviceAccessException(7, Orx::CDeviceAccessException::ErrorTextFunction())
                     .what());
    // The cast picks the constructor that takes an object, and a placeholder is printed where the
    // name of the object would be.
    EXPECT_STREQ("<null object> caused exception: m",
                 Orx::CConfigurationException(static_cast<const Orx::INamedObject*>(nullptr), "m")
                     .what());
}

TEST(Exceptions, ErrorCodes)
{
    // The stored code is the absolute value. INT_MIN has no positive counterpart in an int, since
    // negating it would overflow, so it is limited to INT_MAX.
    const std::pair<int, int> codes[] = {
        {0, 0}, {1036, 1036}, {-1036, 1036}, {-515, 515}, {INT_MAX, INT_MAX},
        {-INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
    for (const auto& c : codes)
    {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second, Orx::CDeviceAccessException(c.first).getErrorCode());
        // A message given by the caller changes the text but not the stored code.
        EXPECT_EQ(c.second, Orx::CDeviceAccessException(c.first, std::string("m")).getErrorCode());
    }
    // An exception built from a message alone has no code of its own and reports 515.
    EXPECT_EQ(515, Orx::CDeviceAccessException(std::string("m")).getErrorCode());
    // An SDO exception reports 515 whatever code it was built with, inside or outside the SDO
    // range and for either sign. The original number shows in its text, not in getErrorCode(), so
    // callers can't branch on it.
    for (int code : {-1024, -1036, -1279, -1023, -1280, -515, 1036})
        EXPECT_EQ(515, Orx::CSdoTransferException(code, 1, 0x1000, 0).getErrorCode()) << code;

    // getErrorCode is virtual and reached through the base.
    const Orx::CSdoTransferException sdo(-1036, 1, 0x1000, 0);
    const Orx::CDeviceAccessException& base = sdo;
    EXPECT_EQ(515, base.getErrorCode());
}

TEST(Exceptions, CaughtByTheirDocumentedBases)
{
    EXPECT_THROW(throw Orx::CConfigurationException("x"), std::logic_error);
    EXPECT_THROW(throw Orx::CParserException("x"), std::logic_error);
    EXPECT_THROW(throw Orx::CPropertyException("x"), std::logic_error);
    EXPECT_THROW(throw Orx::CUnsupportedOperation("x"), std::logic_error);
    EXPECT_THROW(throw Orx::CPluginLoadingException("x"), std::runtime_error);
    EXPECT_THROW(throw Orx::CNullPointerException("x"), std::runtime_error);
    EXPECT_THROW(throw Orx::CDeviceAccessException(1), std::runtime_error);
    // A handler for device access exceptions therefore also receives SDO errors, and a more
    // specific SDO handler has to stand before it.
    EXPECT_THROW(throw Orx::CSdoTransferException(-1036, 1, 2, 3), Orx::CDeviceAccessException);
    EXPECT_THROW(throw Orx::COutOfRangeException(0, 1, 2, "x"), std::range_error);
    // std::range_error is derived from std::runtime_error, so both kinds of handler receive the
    // range exception.
    EXPECT_THROW(throw Orx::COutOfRangeException(0, 1, 2, "x"), std::runtime_error);
    EXPECT_THROW(throw Orx::CBadCastException("x"), std::bad_cast);

    // An out-of-range exception is no device-access exception.
    bool caughtAsRange = false;
    // The inner handler must not match. The exception then leaves the inner block and reaches the
    // outer handler, which sets the flag; without the flag, a missing throw would go unnoticed.
    try
    {
        try
        {
            throw Orx::COutOfRangeException(0, 1, 2, "x");
        }
        catch (const Orx::CDeviceAccessException&)
        {
            ADD_FAILURE() << "caught as device access";
        }
    }
    catch (const std::range_error&)
    {
        caughtAsRange = true;
    }
    EXPECT_TRUE(caughtAsRange);

    // The bad-cast exception answers with its own text through the base.
    try
    {
        throw Orx::CBadCastException("wrong type");
    }
    catch (const std::bad_cast& e)
    {
        // The text of a plain std::bad_cast is up to the library, so this match shows that what()
        // is overridden and reached through the base reference.
        EXPECT_STREQ("wrong type", e.what());
    }
}

TEST(Exceptions, CopiesAndMovesDoNotLogAndKeepState)
{
    const CNamed pump("Pump1");
    // The sources are built before the capture starts, because their constructors write log
    // records that would spoil the check at the end.
    const Orx::CConfigurationException cfg("cfg");
    const Orx::CParserException parser("parser");
    const Orx::CPropertyException prop("prop");
    const Orx::CUnsupportedOperation unsupported("unsupported");
    const Orx::CPluginLoadingException plugin("plugin");
    const Orx::CDeviceAccessException access(-20);
    const Orx::CSdoTransferException sdo(-1036, 127, 0x1A00, 1);
    const Orx::COutOfRangeException range(1.5, 7.0, 3.25, "range");
    const Orx::CBadCastException badCast("cast");
    // Assignment targets are built before the capture: building logs.
    Orx::CConfigurationException assigned(&pump, "other");
    Orx::CDeviceAccessException accessAssigned("other");

    OrxTest::CLogCapture log(kExceptionLogger);

    Orx::CConfigurationException cfgCopy(cfg);
    // Only the target of the move is examined from here on; the moved-from object isn't read
    // again.
    Orx::CConfigurationException cfgMoved(std::move(cfgCopy));
    EXPECT_STREQ("cfg", cfgMoved.what());
    assigned = cfg;
    EXPECT_STREQ("cfg", assigned.what());

    Orx::CParserException parserCopy(parser);
    Orx::CPropertyException propCopy(prop);
    Orx::CUnsupportedOperation unsupportedCopy(unsupported);
    Orx::CPluginLoadingException pluginCopy(plugin);
    Orx::CPluginLoadingException pluginMoved(std::move(pluginCopy));
    EXPECT_STREQ("parser", parserCopy.what());
    EXPECT_STREQ("prop", propCopy.what());
    EXPECT_STREQ("unsupported", unsupportedCopy.what());
    EXPECT_STREQ("plugin", pluginMoved.what());

    Orx::CDeviceAccessException accessCopy(access);
    accessAssigned = access;
    EXPECT_EQ(20, accessCopy.getErrorCode());
    // This target was built from a message and reported 515, so 20 shows that the code is assigned
    // together with the text.
    EXPECT_EQ(20, accessAssigned.getErrorCode());
    EXPECT_STREQ(access.what(), accessAssigned.what());

    Orx::CSdoTransferException sdoCopy(sdo);
    Orx::CSdoTransferException sdoMoved(std::move(sdoCopy));
    EXPECT_STREQ(sdo.what(), sdoMoved.what());
    EXPECT_EQ(515, sdoMoved.getErrorCode());

    Orx::COutOfRangeException rangeCopy(range);
    // The target starts with zeros so that each of the three limits and values must come from the
    // source. All the numbers used are exact in binary, which allows plain equality.
    Orx::COutOfRangeException rangeAssigned(0, 0, 0, "");
    rangeAssigned = std::move(rangeCopy);
    EXPECT_EQ(1.5, rangeAssigned.minimum());
    EXPECT_EQ(7.0, rangeAssigned.value());
    EXPECT_EQ(3.25, rangeAssigned.maximum());
    EXPECT_STREQ(range.what(), rangeAssigned.what());

    Orx::CBadCastException badCastCopy(badCast);
    Orx::CBadCastException badCastMoved(std::move(badCastCopy));
    EXPECT_STREQ("cast", badCastMoved.what());

    // Throwing copies the exception.
    try
    {
        // Throwing a named object runs its copy constructor to make the exception object, so this
        // also counts as a copy that must not log.
        throw access;
    }
    catch (const Orx::CDeviceAccessException& e)
    {
        EXPECT_EQ(20, e.getErrorCode());
    }

    // The streamed message is evaluated just when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(log.records().empty()) << log.messages().front();
}

TEST(Exceptions, ThrowIfNull)
{
    OrxTest::CLogCapture log(kExceptionLogger);
    int value = 0;
    // A valid pointer passes without effect and the text goes unused.
    EXPECT_NO_THROW(Orx::CNullPointerException::throwIfNull(&value, "unused"));
    try
    {
        Orx::CNullPointerException::throwIfNull(nullptr, "device is null");
        // Reached if the call returned; FAIL ends the test at this point.
        FAIL() << "no exception";
    }
    catch (const Orx::CNullPointerException& e)
    {
        EXPECT_STREQ("device is null", e.what());
    }
    EXPECT_TRUE(log.records().empty());
}

TEST(Exceptions, RangeTextIgnoresGlobalLocale)
{
    // A process that switched to a locale with a decimal comma and digit
    // grouping must still produce the documented text.
    struct CCommaPunct : std::numpunct<char>
    {
        // With this punctuation active, a stream bound to the global locale would print 1234.5 as
        // "1.234,5".
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        // The string holds a character of value 3, not the digit: it asks for groups of three
        // digits.
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes ownership of the facet, so there is no delete here. The call returns the
    // former global locale, which is kept for the way back.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CCommaPunct));
    // Built while the comma locale is active. The text is copied into a string because the
    // temporary exception ends with the statement.
    const std::string text = Orx::COutOfRangeException(0.5, 1234.5, 1000000.0, "m").what();
    const std::string sdo = Orx::CSdoTransferException(-1036, 127, 0x1A00, 1).what();
    // Restored before the comparisons so that later tests and the output of failures use the usual
    // format.
    std::locale::global(previous);
    // Six significant digits are used, so 1234.5 is printed in full while 1000000 changes to
    // 1e+06.
    EXPECT_EQ("m Value 1234.5 - range [0.5...1e+06]", text);
    EXPECT_EQ("Error 0x40c (1036d) - SDO transfer error - object does not exist in the object "
              "dictionary when accessing object dictionary entry 1A00sub1 of CANopen node  0x7f (127d).",
              sdo);
}
