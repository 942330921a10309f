// Diagnostics logger set-up (default and property file), the error printers,
// the out-of-memory handler and the diagnostic signal reports.
//
// Set-up changes process-wide log4cplus state, so every test that calls
// Zub::Diag::init runs in a fresh child process (death-test machinery in
// "threadsafe" style re-executes the test binary) and reports its checks
// through its exit code.
#include "zub/Diag.h"
#include "zub/ErrorCodes.h"

#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/spi/factory.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Redirects a standard stream's file descriptor into a temporary file while
// it lives; text() flushes, restores the descriptor and returns what came.
class CFdCapture
{
public:
    // Flushing first sends text already buffered to the old destination, not into the capture. The
    // duplicate in m_saved keeps that destination open, and after dup2 the file stays open through
    // m_fd, so the extra descriptor can be closed.
    CFdCapture(FILE* stream)
        : m_stream(stream), m_fd(fileno(stream)), m_file(m_dir.file("capture.txt"))
    {
        std::fflush(m_stream);
        m_saved = ::dup(m_fd);
        const int target = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(target, m_fd);
        ::close(target);
    }
    // Puts the stream back when text() was never called; after text() it does nothing. The
    // temporary directory is a member and so outlives this body.
    ~CFdCapture() { restore(); }

    // Ends the capture: whatever is written after this call goes to the real stream again. A
    // second call simply reads the same file once more.
    std::string text()
    {
        restore();
        return OrxTest::CTempDir::read(m_file);
    }

private:
    // Runs its work at most once, with m_saved at -1 as the mark that nothing is left to put back.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Must come before dup2, or text still in the stream's buffer would go to the real
        // destination and be missing from the file.
        std::fflush(m_stream);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    // Borrowed, not owned: the stream is never closed here, only its descriptor is redirected.
    FILE* m_stream;
    int m_fd;
    // Declared before m_file because members are initialised in declaration order and the file's
    // path is asked from this directory.
    OrxTest::CTempDir m_dir;
    std::string m_file;
    int m_saved = -1;
};

// Fails the child process with a reason on stderr (shown by the parent).
#define CHILD_CHECK(condition)                                                     \
    do {                                                                           \
        if (!(condition)) {                                                        \
            std::fprintf(stderr, "CHILD CHECK FAILED line %d: %s\n", __LINE__,     \
                         #condition);                                              \
            std::fflush(stderr);                                                   \
            std::_Exit(1);                                                         \
        }                                                                          \
    } while (0)

// Runs statement in a fresh process and expects it to exit with code 0.
#define EXPECT_IN_FRESH_PROCESS(statement, stderrRegex)                            \
    EXPECT_EXIT({ statement; std::exit(0); }, ::testing::ExitedWithCode(0), stderrRegex)

class DiagTest : public ::testing::Test
{
protected:
    // Set for each test anew, since GoogleTest restores its flags once a test is over.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Counts only appenders attached to this very logger, not those it reaches through its parents. A
// CLogCapture on the same logger counts as well.
int appenderCount(log4cplus::Logger logger)
{
    return static_cast<int>(logger.getAllAppenders().size());
}

// Expects a DiagLogger with the default appender alone, so call it before attaching a CLogCapture
// to that logger or to the root. getInstance would create a logger that does not exist yet, but
// that one would have no appender and fail the first check.
void checkOnlyDefaultAppender()
{
    log4cplus::Logger logger = log4cplus::Logger::getInstance("DiagLogger");
    CHILD_CHECK(appenderCount(logger) == 1);
    CHILD_CHECK(logger.getAppender("DiagDebugLog"));
    CHILD_CHECK(logger.getLogLevel() == log4cplus::TRACE_LOG_LEVEL);
    CHILD_CHECK(appenderCount(log4cplus::Logger::getRoot()) == 0);
}

// There is no way back from this, so it is meant for child processes only. The flush lets earlier
// output out before the descriptor changes.
void discardStdout()
{
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
}

// The empty rlimit sets both the soft and the hard limit to zero. An unprivileged process cannot
// raise a hard limit again, so this too belongs in a child process.
void disableCoreDumps()
{
    rlimit noCore{};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

} // namespace

TEST_F(DiagTest, BeforeInitDiagLoggerIsRootLogger)
{
    // Asking for the logger must not create it: the exists check runs after diagLogger() and
    // before anything could call getInstance with that name. The empty expression at the end
    // accepts any output on stderr.
    EXPECT_IN_FRESH_PROCESS(
        {
            CHILD_CHECK(Zub::Diag::diagLogger().getName() == "root");
            CHILD_CHECK(!log4cplus::Logger::exists("DiagLogger"));
            OrxTest::CLogCapture root("");
            LOG4CPLUS_WARN(Zub::Diag::diagLogger(), "early message");
            CHILD_CHECK(root.count("early message") == 1);
        },
        "");
}

// The expression is anchored at both ends, so stderr must hold the warning line and nothing else;
// an info record or a complaint from log4cplus would break the match. The capture is attached
// after checkOnlyDefaultAppender, which would otherwise count it as a second appender.
TEST_F(DiagTest, DefaultConfigShowsWarningsAndErrorsOnStderr)
{
    // Date, level, thread, message and location as the default pattern puts
    // them; the records below WARN are made but kept off the console.
    EXPECT_IN_FRESH_PROCESS(
        {
            // As in a program that leaves log4cplus alone (the test main
            // switches the root logger off).
            log4cplus::Logger::getRoot().setLogLevel(log4cplus::DEBUG_LOG_LEVEL);
            Zub::Diag::init("");
            CHILD_CHECK(Zub::Diag::diagLogger().getName() == "DiagLogger");
            checkOnlyDefaultAppender();
            OrxTest::CLogCapture log("DiagLogger");
            LOG4CPLUS_TRACE(Zub::Diag::diagLogger(), "trace is made");
            LOG4CPLUS_INFO(Zub::Diag::diagLogger(), "info is made");
            LOG4CPLUS_WARN(Zub::Diag::diagLogger(), "warning is shown");
            CHILD_CHECK(log.count("trace is made") == 1);
            CHILD_CHECK(log.count("info is made") == 1);
            // Other loggers stay silent, without log4cplus complaining that
            // they have no appender.
            LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("EnvLogger"), "not shown");
            LOG4CPLUS_ERROR(log4cplus::Logger::getRoot(), "not shown");
        },
        "^[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} WARN  \\[[^]]+\\]: "
        "warning is shown in [^ ]*DiagTest\\.cpp:[0-9]+\n$");
}

TEST_F(DiagTest, SecondDefaultInitChangesNothing)
{
    // The capture sits on the logger between the two calls, so it would see a repeated set-up
    // announce itself. The count of 2 is the default appender plus this capture.
    EXPECT_IN_FRESH_PROCESS(
        {
            Zub::Diag::init("");
            OrxTest::CLogCapture log("DiagLogger");
            Zub::Diag::init("");
            CHILD_CHECK(log.count("Default DiagLogger configuration initialized") == 0);
            CHILD_CHECK(appenderCount(log4cplus::Logger::getInstance("DiagLogger")) == 2);
        },
        "");
}

TEST_F(DiagTest, DefaultInitLeavesLoggerCreatedElsewhereAsItIs)
{
    // The mere existence of the logger keeps the default configuration away, even though nothing
    // has given it an appender. The capture is on the root logger because records from DiagLogger
    // are passed up to it as well.
    EXPECT_IN_FRESH_PROCESS(
        {
            // Some other code touched "DiagLogger" before the first set-up.
            log4cplus::Logger early = log4cplus::Logger::getInstance("DiagLogger");
            early.setLogLevel(log4cplus::WARN_LOG_LEVEL);
            OrxTest::CLogCapture root("");
            Zub::Diag::init("");
            CHILD_CHECK(Zub::Diag::diagLogger().getName() == "DiagLogger");
            CHILD_CHECK(appenderCount(early) == 0);
            CHILD_CHECK(early.getLogLevel() == log4cplus::WARN_LOG_LEVEL);
            CHILD_CHECK(root.count("Default DiagLogger configuration initialized") == 0);
        },
        "");
}

TEST_F(DiagTest, ConfigFromPropertyFile)
{
    // APP_PATH is taken out of the environment first, so finding it after init shows that init
    // defined it. In the expected text INFO and WARN are padded to five characters by %-5p, hence
    // the two spaces. The logger named Unconfigured has no level of its own and takes OFF from the
    // root, so even its error is dropped.
    EXPECT_IN_FRESH_PROCESS(
        {
            OrxTest::CTempDir dir;
            const std::string logFile = dir.file("diag.log");
            // Variables in the file are expanded from the environment.
            OrxTest::CScopedEnv logDir("ORX_TEST_LOG_DIR", dir.path());
            OrxTest::CScopedEnv appPath("APP_PATH", std::nullopt);
            const std::string config = dir.write(
                "diaglogger.properties",
                "log4cplus.rootLogger=OFF\n"
                "log4cplus.logger.DiagLogger=INFO, FILE\n"
                "log4cplus.logger.EnvLogger=WARN, FILE\n"
                "log4cplus.appender.FILE=log4cplus::FileAppender\n"
                "log4cplus.appender.FILE.File=${ORX_TEST_LOG_DIR}/diag.log\n"
                "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
                "log4cplus.appender.FILE.layout.ConversionPattern=%-5p %c: %m%n\n");
            Zub::Diag::init(config);
            CHILD_CHECK(Zub::Diag::diagLogger().getName() == "DiagLogger");
            // init defines the folder variables that property files may use.
            CHILD_CHECK(std::getenv("APP_PATH") != nullptr);

            LOG4CPLUS_TRACE(Zub::Diag::diagLogger(), "below level");
            LOG4CPLUS_INFO(Zub::Diag::diagLogger(), "from diag");
            LOG4CPLUS_WARN(log4cplus::Logger::getInstance("EnvLogger"), "from env");
            LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("Unconfigured"), "dropped");
            CHILD_CHECK(OrxTest::CTempDir::read(logFile)
                        == "INFO  DiagLogger: from diag\nWARN  EnvLogger: from env\n");

            // The file created DiagLogger: the default configuration stays away.
            Zub::Diag::init("");
            CHILD_CHECK(!Zub::Diag::diagLogger().getAppender("DiagDebugLog"));
            CHILD_CHECK(appenderCount(Zub::Diag::diagLogger()) == 1);
        },
        "");
}

TEST_F(DiagTest, FileConfigReplacesEarlierConfiguration)
{
    // The file gives DiagLogger a level but no appender, so a count of zero shows that the default
    // appender from the first init is gone.
    EXPECT_IN_FRESH_PROCESS(
        {
            Zub::Diag::init("");
            OrxTest::CTempDir dir;
            const std::string config =
                dir.write("quiet.properties", "log4cplus.logger.DiagLogger=ERROR\n");
            Zub::Diag::init(config);
            log4cplus::Logger logger = log4cplus::Logger::getInstance("DiagLogger");
            CHILD_CHECK(appenderCount(logger) == 0);
            CHILD_CHECK(logger.getLogLevel() == log4cplus::ERROR_LOG_LEVEL);
        },
        "");
}

TEST_F(DiagTest, InitOnceRunsOneSetUpPerProcessAndRetriesAFailedOne)
{
    // The counter is followed through three stages: 1 after the failed attempt, 2 after four
    // threads compete to run the next one, and still 2 after a last call. That last call is given
    // the throwing function and must not run it, or the exception would escape. The counter is
    // atomic because the set-up may run on any of the threads.
    EXPECT_IN_FRESH_PROCESS(
        {
            std::atomic<int> runs{0};
            const auto failing = [&] {
                // Counted before the throw, so that the failed attempt shows in the total.
                ++runs;
                throw std::runtime_error("set-up failed");
            };
            const auto counting = [&] { ++runs; };

            bool thrown = false;
            try {
                // The exception has to reach the caller and leave the set-up marked as not done;
                // otherwise the threads below would find nothing left to run.
                Zub::Diag::initOnce(failing);
            } catch (const std::runtime_error&) {
                thrown = true;
            }
            CHILD_CHECK(thrown);
            CHILD_CHECK(runs == 1);

            // Callers on several threads at once: the set-up runs for one.
            std::vector<std::thread> callers;
            for (int i = 0; i < 4; ++i)
                callers.emplace_back([&] { Zub::Diag::initOnce(counting); });
            for (std::thread& caller : callers)
                caller.join();
            CHILD_CHECK(runs == 2);

            Zub::Diag::initOnce(failing);
            CHILD_CHECK(runs == 2);
        },
        "");
}

TEST_F(DiagTest, MissingPropertyFileIsNoError)
{
    // A named file that does not exist still leads to a DiagLogger, but to one without appenders:
    // the default configuration does not step in, as it does when the name is empty. The call to
    // finish at the end must also cope with this bare state.
    EXPECT_IN_FRESH_PROCESS(
        {
            OrxTest::CTempDir dir;
            Zub::Diag::init(dir.file("missing.properties"));
            CHILD_CHECK(Zub::Diag::diagLogger().getName() == "DiagLogger");
            CHILD_CHECK(appenderCount(Zub::Diag::diagLogger()) == 0);
            CHILD_CHECK(!Zub::Diag::diagLogger().getAppender("DiagDebugLog"));
            Zub::Diag::finish();
        },
        "");
}

namespace {

// Thrown by a broken appender; not a std::exception, which log4cplus would
// swallow while configuring.
struct CAppenderFailure
{
};

// Watches the root logger from inside the configuration, after the reset
// has dropped everything attached before.
std::unique_ptr<OrxTest::CLogCapture> g_rootDuringConfig;

// Gives a test a way to fail in the middle of a configuration: once registered, it is asked for an
// appender when a property file names its type.
class CThrowingAppenderFactory : public log4cplus::spi::AppenderFactory
{
public:
    log4cplus::SharedAppenderPtr createObject(const log4cplus::helpers::Properties&) override
    {
        // Held in a global because the capture must survive the throw on the next line and go on
        // recording while init handles the failure. The test takes the records and releases it.
        g_rootDuringConfig = std::make_unique<OrxTest::CLogCapture>("");
        throw CAppenderFailure();
    }
    const log4cplus::tstring& getTypeName() const override
    {
        // Must equal the appender type written in the test's property file. It is static because
        // the method returns a reference.
        static const log4cplus::tstring name = LOG4CPLUS_TEXT("OrxTest::ThrowingAppender");
        return name;
    }
};

} // namespace

TEST_F(DiagTest, FailingFileConfigFallsBackToDefaultAndRethrows)
{
    // The records are copied out and the capture is destroyed before checkOnlyDefaultAppender,
    // which demands a root logger without appenders. The first record was made on DiagLogger
    // during the fallback and reached the capture on the root by being passed up.
    EXPECT_IN_FRESH_PROCESS(
        {
            log4cplus::spi::getAppenderFactoryRegistry().put(
                std::make_unique<CThrowingAppenderFactory>());
            OrxTest::CTempDir dir;
            const std::string config = dir.write(
                "broken.properties",
                "log4cplus.rootLogger=INFO, BROKEN\n"
                "log4cplus.appender.BROKEN=OrxTest::ThrowingAppender\n");
            bool rethrown = false;
            try {
                // Two things are expected of this call: the fallback set-up has been done, and the
                // original exception, with its own type, still arrives here.
                Zub::Diag::init(config);
            } catch (const CAppenderFailure&) {
                rethrown = true;
            }
            CHILD_CHECK(rethrown);
            CHILD_CHECK(g_rootDuringConfig != nullptr);
            const std::vector<OrxTest::CLogRecord> records = g_rootDuringConfig->records();
            g_rootDuringConfig.reset();
            CHILD_CHECK(Zub::Diag::diagLogger().getName() == "DiagLogger");
            checkOnlyDefaultAppender();

            // The default set-up comes first, then the report on the root logger.
            CHILD_CHECK(records.size() == 2);
            CHILD_CHECK(records[0].message == "Default DiagLogger configuration initialized");
            CHILD_CHECK(records[1].logger == "root");
            CHILD_CHECK(records[1].level == log4cplus::ERROR_LOG_LEVEL);
            CHILD_CHECK(records[1].message == "Exception occured while opening diag config file");
        },
        "");
}

TEST_F(DiagTest, NewHandlerReportsAndThrowsBadAlloc)
{
    // The handler is called directly, which avoids having to exhaust memory. The log capture
    // starts after init, so that the set-up message is not among the records and exactly one
    // remains. Throwing matters because operator new calls its handler again and again for as long
    // as it returns normally.
    EXPECT_IN_FRESH_PROCESS(
        {
            Zub::Diag::init("");
            std::new_handler handler = std::get_new_handler();
            CHILD_CHECK(handler != nullptr);
            OrxTest::CLogCapture log("DiagLogger");
            CFdCapture out(stdout);
            bool thrown = false;
            try {
                handler();
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            CHILD_CHECK(thrown);
            CHILD_CHECK(out.text() == "std::bad_alloc\n");
            CHILD_CHECK(log.records().size() == 1);
            CHILD_CHECK(log.records()[0].level == log4cplus::FATAL_LOG_LEVEL);
            CHILD_CHECK(log.records()[0].message == "std::bad_alloc");
        },
        "");
}

TEST(DiagPrinterTest, ErrorPrintersFormatCodeAndText)
{
    // The two streams show a negative code differently. For -20, stderr gets the magnitude 0x14
    // and stdout the 32-bit pattern, 2^32 - 20 = 0xffffffec. For INT_MIN both are 80000000.
    struct Case
    {
        int code;
        const char* stderrNumber;   // magnitude
        const char* stdoutNumber;   // the code itself, two's complement
    };
    const Case cases[] = {
        {-20, "00000014", "ffffffec"},
        {20, "00000014", "00000014"},
        {-515, "00000203", "fffffdfd"},
        {INT_MIN, "80000000", "80000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The text is looked up by the positive code. INT_MIN is passed as it is, because its
        // negation does not fit an int and would be undefined.
        const std::string text =
            ErrorToString(c.code == INT_MIN ? INT_MIN : (c.code < 0 ? -c.code : c.code));

        CFdCapture err(stderr);
        // The printer hands its argument back unchanged, sign included, although it prints the
        // magnitude.
        EXPECT_EQ(c.code, Zub::Diag::stdErrPrintfError(c.code));
        EXPECT_EQ(std::string("Error ") + c.stderrNumber + " - " + text + "\n", err.text());

        CFdCapture out(stdout);
        EXPECT_EQ(c.code, Zub::Diag::stdOutPrintfError(c.code));
        EXPECT_EQ(std::string("Error ") + c.stdoutNumber + " - " + text + "\n", out.text());
    }
}

TEST(DiagPrinterTest, ErrorPrintersPrintNothingForZero)
{
    // Zero stands for no error: the printers return it and write nothing, not even an empty line.
    CFdCapture err(stderr);
    EXPECT_EQ(0, Zub::Diag::stdErrPrintfError(0));
    EXPECT_EQ("", err.text());

    CFdCapture out(stdout);
    EXPECT_EQ(0, Zub::Diag::stdOutPrintfError(0));
    EXPECT_EQ("", out.text());
}

TEST(DiagPrinterTest, StdErrPrintfFormatsAndFlushes)
{
    CFdCapture err(stderr);
    // %05.1f fills with zeros to a width of five, point included, so 2.5 becomes 002.5.
    Zub::Diag::stdErrPrintf("%s=%d;%05.1f", "value", 42, 2.5);
    // Read without restoring first: the text must already be flushed.
    const std::string file = err.text();
    EXPECT_EQ("value=42;002.5", file);
}

// ThreadSanitizer delivers a signal late, from its own code, and errno is
// then whatever that code left; the text for errno itself is still checked
// in the other builds.
#if defined(__SANITIZE_THREAD__)
#define ERRNO_AT_RAISE_TEXT "[^\n]+"
#else
// The C library's text for ENOENT, the value the test below puts into errno just before raising
// SIGINT.
#define ERRNO_AT_RAISE_TEXT "No such file or directory"
#endif

TEST_F(DiagTest, SignalReportGoesToStdoutAndStderrAndProgramContinues)
{
    // Only stdout is captured in the child; stderr goes to the parent, which matches it against
    // the expression. The stderr lines end with the text for errno, which is left open for SIGTERM
    // because errno is not set again before it. Two different signals are raised, since a second
    // SIGINT would end the process. raise returns only after the handler has run, so both reports
    // are complete when the capture is read.
    EXPECT_IN_FRESH_PROCESS(
        {
            Zub::Diag::installDiagnosticSignalHandlers();
            CFdCapture out(stdout);
            errno = ENOENT;
            ::raise(SIGINT);
            ::raise(SIGTERM);
            CHILD_CHECK(out.text()
                        == "SIGNAL " + std::to_string(SIGINT)
                               + " - SIGINT - Interrupt from keyboard; interactive attention "
                                 "signal.\nSIGNAL " + std::to_string(SIGTERM)
                               + " - SIGTERM - Termination request - termination request "
                                 "made to the program\n");
        },
        "^SIGNAL 2 - SIGINT - Interrupt from keyboard; interactive attention signal\\.: "
        ERRNO_AT_RAISE_TEXT "\n"
        "SIGNAL 15 - SIGTERM - Termination request - termination request made to the "
        "program: [^\n]+\n$");
}

TEST_F(DiagTest, BlockingCallInterruptedByReportedSignalCarriesOn)
{
    // The first pause lets the main thread block in read, and the second keeps the pipe empty
    // while the signal is handled. Without a restart of the system call, read would return -1 with
    // EINTR and the check for one byte would fail. pthread_kill aims at the reading thread,
    // because a signal sent to the whole process might be handled by the other one.
    EXPECT_IN_FRESH_PROCESS(
        {
            Zub::Diag::installDiagnosticSignalHandlers();
            discardStdout();
            int fds[2];
            CHILD_CHECK(::pipe(fds) == 0);
            const pthread_t reader = ::pthread_self();
            std::thread other([&] {
                ::usleep(50 * 1000);
                ::pthread_kill(reader, SIGINT);
                ::usleep(50 * 1000);
                const char byte = 'x';
                // A failure here ends the whole child and not just this thread, as CHILD_CHECK
                // leaves through _Exit. The reader could otherwise wait for ever.
                CHILD_CHECK(::write(fds[1], &byte, 1) == 1);
            });
            char byte = 0;
            const ssize_t n = ::read(fds[0], &byte, 1);
            other.join();
            CHILD_CHECK(n == 1);
            CHILD_CHECK(byte == 'x');
        },
        "SIGNAL 2 - SIGINT");
}

TEST_F(DiagTest, SecondInterruptEndsTheProgram)
{
    // The first SIGINT is only reported, and the second must kill the process by the signal
    // itself. Reaching std::exit would fail the test, which is why EXPECT_EXIT is used directly
    // and not the macro that expects exit code 0.
    EXPECT_EXIT(
        {
            Zub::Diag::installDiagnosticSignalHandlers();
            discardStdout();
            ::raise(SIGINT);
            ::raise(SIGINT);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "SIGNAL 2 - SIGINT");
}

TEST_F(DiagTest, DebugBreakRaisesSigtrap)
{
    // SIGTRAP dumps core by default, so the limit is lowered first to keep a passing test from
    // leaving a core file behind.
    EXPECT_EXIT(
        {
            disableCoreDumps();
            DiagDebugBreak();
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTRAP), "");
}
