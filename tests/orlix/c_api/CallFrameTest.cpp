// The call frame shared by the C APIs: each kind of exception that leaves a
// device becomes its result, its ERROR record on "CApiLogger" and the
// calling thread's last-error string; and the error-text functions.
#include "tests/orlix/c_api/BusApiTestDevice.h"
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "orlix/common/Exceptions.h"
#include "zub/ErrorCodes.h"
#include "tests/support/LogCapture.h"

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace OrxTest {
namespace {

// A device-access exception whose code reads negative.
class CNegativeCodeException : public Orx::CDeviceAccessException
{
public:
    // The base is built with 1036 while the override below answers -1036. A frame that simply
    // negated every code would turn this one into +1036; the row DeviceAccessNegativeCode expects
    // -1036 all the same.
    CNegativeCodeException() : Orx::CDeviceAccessException(1036, "negative code") {}
    int getErrorCode() const override { return -1036; }
};

struct CFrameCase
{
    // Also becomes the suffix of the test's name, so each row needs a name of its own made of
    // letters and digits only.
    const char* name;
    std::function<void()> raise;
    long result;
    // Differs from the record for standard exceptions without a code of their own: "boom" is the
    // last-error text, while the record reads "unexpected exception: boom".
    std::string lastError;
    std::string record;
};

// Named in test output by its row name.
void PrintTo(const CFrameCase& row, std::ostream* os)
{
    *os << row.name;
}

template <class E> std::string textOf(const E& exception)
{
    // The copy into a std::string is needed because callers pass temporaries, and the pointer that
    // what() returns is gone with them at the end of the statement.
    return exception.what();
}

std::vector<CFrameCase> frameCases()
{
    // The expected texts come from the exceptions themselves, so the rows do not pin their
    // wording. One text serves both 1036 and -1036, which means that the sign must not show in it.
    const std::string accessText = textOf(Orx::CDeviceAccessException(1036));
    const std::string rangeText = textOf(Orx::COutOfRangeException(0, 5, 1, "Speed"));
    // std::range_error derives from std::runtime_error, so the frame has to recognise it before
    // the general case; otherwise the row RangeError would give -515 with the "unexpected
    // exception: " prefix instead of -513 with the bare text.
    return {
        {"DeviceAccessCode", [] { throw Orx::CDeviceAccessException(1036); }, -1036, accessText,
         accessText},
        {"DeviceAccessNegatedCode", [] { throw Orx::CDeviceAccessException(-1036); }, -1036,
         accessText, accessText},
        {"DeviceAccessNegativeCode", [] { throw CNegativeCodeException(); }, -1036,
         "negative code", "negative code"},
        // A failure never reads as success.
        {"DeviceAccessWithoutCode", [] { throw Orx::CDeviceAccessException(0, "no code"); }, -514,
         "no code", "no code"},
        {"RangeError", [] { throw std::range_error("too far"); }, -513, "too far", "too far"},
        {"OutOfRange", [] { throw Orx::COutOfRangeException(0, 5, 1, "Speed"); }, -513,
         rangeText, rangeText},
        {"RuntimeError", [] { throw std::runtime_error("boom"); }, -515, "boom",
         "unexpected exception: boom"},
        {"ConfigurationError", [] { throw Orx::CConfigurationException("bad entry"); }, -515,
         "bad entry", "unexpected exception: bad entry"},
        {"PropertyErrorElsewhere", [] { throw Orx::CPropertyException("no property"); }, -515,
         "no property", "unexpected exception: no property"},
        {"PluginErrorElsewhere", [] { throw Orx::CPluginLoadingException("no plug-in"); }, -515,
         "no plug-in", "unexpected exception: no plug-in"},
        {"NonStandard", [] { throw 42; }, -515, "unknown exception", "unknown exception"},
    };
}

class CallFrameTest : public CBusApiTest, public ::testing::WithParamInterface<CFrameCase>
{
};

// The row's exception leaves the device inside one OXB_ReadLastDevErr call, and the three traces
// it leaves are compared: the result, the thread's text and a single record.
TEST_P(CallFrameTest, ExceptionBecomesResultRecordAndText)
{
    CBusApiTestDevice* device = CBusApiTestDevice::addToConfiguration("Thrower");
    device->failure = GetParam().raise;
    // Started only after the device is set up, so that nothing logged during the setup counts
    // towards the one record expected below.
    CLogCapture log("CApiLogger");

    // A value no row returns: finding 77 afterwards shows that a failed call leaves the output
    // parameter untouched.
    uint32_t code = 77;
    EXPECT_EQ(OXB_ReadLastDevErr(device->nameServedHandle(), &code), GetParam().result);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(lastError(), GetParam().lastError);

    const std::vector<CLogRecord> records = log.records();
    // An ASSERT, because the lines below index the first record and must not run on an empty list.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, log4cplus::ERROR_LOG_LEVEL);
    EXPECT_EQ(records[0].message, GetParam().record);
    EXPECT_EQ(records[0].file, "orlix/c_api/Orlix_Bus_API.cpp");
    EXPECT_GT(records[0].line, 0);
    // Only a part of the function text is compared, so a return type or calling convention around
    // the signature makes no difference.
    EXPECT_NE(records[0].function.find("OXB_ReadLastDevErr(dev_hdl, uint32_t*)"),
              std::string::npos)
        << records[0].function;
}

// The rows are built when the tests are registered, before any SetUp runs, so frameCases() must
// not need an open configuration.
INSTANTIATE_TEST_SUITE_P(EachKind, CallFrameTest, ::testing::ValuesIn(frameCases()),
                         [](const ::testing::TestParamInfo<CFrameCase>& info) {
                             return std::string(info.param.name);
                         });

using CallFramePropertyTest = CBusApiTest;

// Unlike the rows that end in -515 with a record, an unknown property gives -95 and a text but
// leaves the log empty.
TEST_F(CallFramePropertyTest, UnknownPropertyIsNotSupportedWithoutRecord)
{
    CBusApiTestDevice* device = CBusApiTestDevice::addToConfiguration("Props");
    CLogCapture log("CApiLogger");

    double value = 2.5;
    EXPECT_EQ(OXB_GetDeviceProperty(device->nameServedHandle(), 8, &value), -95);
    EXPECT_EQ(value, 2.5);
    const std::string text = lastError();
    EXPECT_FALSE(text.empty());
    // Reading and writing leave the same text, so it cannot say which of the two was tried.
    EXPECT_EQ(OXB_SetDeviceProperty(device->nameServedHandle(), 8, 1.0), -95);
    EXPECT_EQ(lastError(), text);
    EXPECT_TRUE(log.records().empty());

    // The property is written first and then read: value still holds 2.5 here, so the 4.5 at the
    // end can only come from the second read.
    EXPECT_EQ(OXB_SetDeviceProperty(device->nameServedHandle(), 7, 4.5), 0);
    EXPECT_EQ(OXB_GetDeviceProperty(device->nameServedHandle(), 7, &value), 0);
    EXPECT_EQ(value, 4.5);
}

using CallFrameStateTest = CBusApiTest;

TEST_F(CallFrameStateTest, SuccessKeepsTheTextOfTheLastFailure)
{
    CBusApiTestDevice* device = CBusApiTestDevice::addToConfiguration("Flaky");
    device->failure = [] { throw std::runtime_error("first failure"); };
    uint32_t code = 0;
    EXPECT_EQ(OXB_ReadLastDevErr(device->nameServedHandle(), &code), -515);
    // An empty function switches the failure off. The lastError set next is the device's own error
    // code, not the thread's text that lastError() returns.
    device->failure = nullptr;
    device->lastError = 9;
    // The failed call above does write a record, so the capture has to start after it for the
    // final check to hold.
    CLogCapture log("CApiLogger");
    EXPECT_EQ(OXB_ReadLastDevErr(device->nameServedHandle(), &code), 0);
    EXPECT_EQ(code, 9u);
    // A success does not clear the text. A caller must therefore look at the result first and read
    // the text only after a failure.
    EXPECT_EQ(lastError(), "first failure");
    EXPECT_TRUE(log.records().empty());
}

TEST_F(CallFrameStateTest, FailureWithErrorRecordsOffStillReportsCodeAndText)
{
    CBusApiTestDevice* device = CBusApiTestDevice::addToConfiguration("Quiet");
    device->failure = [] { throw std::range_error("quietly out of range"); };
    CLogCapture log("CApiLogger");
    // OFF lies above ERROR, so the record is dropped at the logger; the code and the text must not
    // depend on its being written.
    log4cplus::Logger::getInstance("CApiLogger").setLogLevel(log4cplus::OFF_LOG_LEVEL);
    uint32_t code = 0;
    EXPECT_EQ(OXB_ReadLastDevErr(device->nameServedHandle(), &code), -513);
    EXPECT_EQ(lastError(), "quietly out of range");
    EXPECT_TRUE(log.records().empty());
}

// log4cplus hands an exception of an appender to the caller of the record.
class CThrowingAppender : public log4cplus::Appender
{
public:
    CThrowingAppender() { setName(LOG4CPLUS_TEXT("Throwing")); }
    // destructorImpl() calls the virtual close(), so it has to run here, while this class's
    // override still exists, and not in the base destructor.
    ~CThrowingAppender() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const log4cplus::spi::InternalLoggingEvent&) override
    {
        throw std::runtime_error("appender broke");
    }
};

TEST_F(CallFrameStateTest, ThrowingAppenderLosesTheRecordNotTheResult)
{
    CBusApiTestDevice* device = CBusApiTestDevice::addToConfiguration("Loud");
    device->failure = [] { throw Orx::CDeviceAccessException(1036); };
    log4cplus::Logger logger = log4cplus::Logger::getInstance("CApiLogger");
    // This is the level set on the logger itself, which may be "not set"; putting exactly that
    // back restores the inheritance from the parent logger.
    const log4cplus::LogLevel level = logger.getLogLevel();
    log4cplus::SharedAppenderPtr appender(new CThrowingAppender);
    logger.addAppender(appender);
    // The lowest level lets the ERROR record through to the appender; with a higher one the
    // exception might never be thrown and the test would show nothing.
    logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);

    uint32_t code = 0;
    // Result and text are kept in locals and checked only after the logger has its old appenders
    // and level back.
    const long result = OXB_ReadLastDevErr(device->nameServedHandle(), &code);
    const std::string text = lastError();
    logger.removeAppender(appender);
    logger.setLogLevel(level);

    EXPECT_EQ(result, -1036);
    EXPECT_EQ(text, Orx::CDeviceAccessException(1036).what());
}

TEST_F(CallFrameStateTest, LastErrorStringsOfThreadsAreApart)
{
    CBusApiTestDevice* device = CBusApiTestDevice::addToConfiguration("Shared");
    const dev_hdl handle = device->nameServedHandle();
    OXB_SetLastErrorString("main thread text");

    std::string first;
    std::string second;
    // Each thread is joined before the next one starts, so first, second and buffer need no lock,
    // and each new thread starts without a text of its own.
    std::thread a([&] {
        OXB_SetLastErrorString("thread A failed");
        first = lastError();
    });
    a.join();
    std::thread b([&] {
        // Handle 0 is refused with -22, and the refusal sets this thread's text, not that of
        // thread A or the main thread.
        EXPECT_EQ(OXB_IsSimulated(0), -22);
        second = lastError();
    });
    b.join();
    EXPECT_EQ(first, "thread A failed");
    EXPECT_EQ(second, "Invalid device handle parameter");
    EXPECT_EQ(lastError(), "main thread text");

    // A thread that never failed reads an empty text: every byte zero.
    std::vector<char> buffer(16, 'x');
    // The successful call sets no text, and asking for the text is still answered with 0 although
    // there is no failure to report.
    std::thread c([&] {
        EXPECT_EQ(OXB_IsSimulated(handle), 0);
        EXPECT_EQ(OXB_GetExtendedLastErrorString(buffer.data(), 16), 0);
    });
    c.join();
    EXPECT_EQ(buffer, std::vector<char>(16, '\0'));
}

TEST_F(CallFrameStateTest, LastErrorCopyRule)
{
    const std::string text = "0123456789012345678901234567890123456789";  // 40
    ASSERT_EQ(text.size(), 40u);
    OXB_SetLastErrorString(text.c_str());

    // The 'x' filling makes every byte that the copy does not touch visible. With size 10, ten of
    // the 40 characters are copied and byte 10 stays 'x'.
    std::vector<char> buffer(80, 'x');
    EXPECT_EQ(OXB_GetExtendedLastErrorString(buffer.data(), 10), 0);
    EXPECT_EQ(std::string(buffer.data(), 10), text.substr(0, 10));
    EXPECT_EQ(buffer[10], 'x') << "no terminating zero, nothing past the size";

    buffer.assign(80, 'x');
    // With size 64 the 40 characters are followed by 24 zeros up to the size, and byte 64 is left
    // alone.
    EXPECT_EQ(OXB_GetExtendedLastErrorString(buffer.data(), 64), 0);
    EXPECT_EQ(std::string(buffer.data(), 40), text);
    EXPECT_EQ(std::vector<char>(buffer.begin() + 40, buffer.begin() + 64),
              std::vector<char>(24, '\0'));
    EXPECT_EQ(buffer[64], 'x');

    // The string stays as it was.
    EXPECT_EQ(lastError(), text);
}

TEST_F(CallFrameStateTest, ErrorMessageOfACodeAndItsMagnitudeAgree)
{
    char negative[64] = {};
    char positive[64] = {};
    // The sign is ignored: -22 and 22 both give the text of ErrorToString(22).
    EXPECT_EQ(OXB_GetErrMsg(-22, negative, sizeof negative), 0);
    EXPECT_EQ(OXB_GetErrMsg(22, positive, sizeof positive), 0);
    EXPECT_STREQ(negative, positive);
    EXPECT_STREQ(negative, ErrorToString(22));
    EXPECT_GT(std::strlen(negative), 0u);

    // Size 3 fills three characters without a terminating zero, so the result is compared by
    // length and the fourth byte must stay 'x'.
    char cut[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(OXB_GetErrMsg(-515, cut, 3), 0);
    EXPECT_EQ(std::string(cut, 3), std::string(ErrorToString(515)).substr(0, 3));
    EXPECT_EQ(cut[3], 'x');
}

TEST_F(CallFrameStateTest, LogWritesAnInfoRecordOnCApiLogger)
{
    CLogCapture log("CApiLogger");
    EXPECT_EQ(OXB_Log("hello from C"), 0);
    const std::vector<CLogRecord> records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, log4cplus::INFO_LOG_LEVEL);
    EXPECT_EQ(records[0].message, "hello from C");
    EXPECT_EQ(records[0].file, "orlix/c_api/Orlix_Bus_API.cpp");
    EXPECT_NE(records[0].function.find("OXB_Log"), std::string::npos);
}

} // namespace
} // namespace OrxTest
