// Test main of every test executable. Logging stays quiet unless a test
// attaches a CLogCapture to the logger it wants to see.
#include <gtest/gtest.h>

#include <log4cplus/appender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <cstdlib>

namespace {

// The built-in diagnostics configuration writes every record of the logger
// "DiagLogger" to stderr. Tests that set it up would flood the output, so its
// appender is muted around every test; captures attach their own appenders
// and still see every record. Set ORLIX_TEST_LOG to keep it talking.
class CMuteDefaultDiagAppender : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override { mute(); }
    void OnTestEnd(const ::testing::TestInfo&) override { mute(); }

private:
    static void mute()
    {
        if (!log4cplus::Logger::exists(LOG4CPLUS_TEXT("DiagLogger")))
            return;
        log4cplus::SharedAppenderPtr appender =
            log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("DiagLogger"))
                .getAppender(LOG4CPLUS_TEXT("DiagDebugLog"));
        if (appender)
            appender->setThreshold(log4cplus::OFF_LOG_LEVEL);
    }
};

} // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logging;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("ORLIX_TEST_LOG"))
        ::testing::UnitTest::GetInstance()->listeners().Append(new CMuteDefaultDiagAppender);
    return RUN_ALL_TESTS();
}
