// The logging that a client program gets from its first call of a C API
// function (an OXB_Open, or any other call made before it), each case in a
// fresh process whose home folder the test chooses: quiet by default, the
// built-in configuration when the documents folder holds no property file,
// and everything configured by a property file when it does.
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <string>

namespace OrxTest {
namespace {

// A client's first call, made before any OXB_Open: one or more functions of
// each C API library, and the result each gives without a configuration.
struct SFirstCall
{
    // Passed to the first-call client as its only argument, and expected back as the first word of
    // its output.
    const char* function;
    // The client prints this number after the function name. It is not the exit code, which the
    // tests expect to be 0 for every row, also where the call itself fails.
    long result;
    // Whether the call writes a record on "CApiLogger" (level and text start).
    const char* record;
};

// A null record leaves the row out of the property-file test, while the test for a silent stderr
// runs all rows. A new row needs a result that holds with no configuration open.
const SFirstCall kFirstCalls[] = {
    {"OXB_Close", 0, nullptr},
    {"OXB_Start", 0, nullptr},
    {"OXB_Log", 0, "INFO  CApiLogger: a client's first record"},
    {"OXP_GetPumpHandle", -513, "ERROR CApiLogger: "},
    {"OXA_GetAxisSystemHandle", -513, "ERROR CApiLogger: "},
    {"OXC_GetChannelHandle", -513, "ERROR CApiLogger: "},
    {"OXAIO_GetInChanHandle", -513, "ERROR CApiLogger: "},
    {"OXDIO_GetOutChanHandle", -513, "ERROR CApiLogger: "},
    {"OXV_NumberOfValvePositions", -22, nullptr},
};

std::string firstCallOutput(const SFirstCall& call)
{
    // For the pump row this gives "OXP_GetPumpHandle -513" and a line end. It is compared with the
    // whole of stdout, so further output from the child fails the test.
    return std::string(call.function) + " " + std::to_string(call.result) + "\n";
}

// gtest makes a new fixture object for each test, so every test begins with its own home folder. A
// test prepares that folder, starts a child with it and then judges the exit code, the two output
// streams and, where a property file asks for one, the log file.
class ProcessLoggingTest : public ::testing::Test
{
protected:
    CChildResult run(const std::vector<std::string>& arguments)
    {
        // HOME leads to the test's own folder, so a property file in the documents of whoever runs
        // the tests does not decide the outcome.
        return runChild(ORLIX_BUS_API_LOGGING_CHILD, arguments,
                        {{"HOME", m_home.path()}, {"XDG_CONFIG_HOME", std::nullopt}});
    }

    // The first-call client with one function name.
    CChildResult runFirstCall(const std::string& function)
    {
        return runChild(ORLIX_FIRST_CALL_CHILD, {function},
                        {{"HOME", m_home.path()}, {"XDG_CONFIG_HOME", std::nullopt}});
    }

    // Writes <home>/Documents/Orlix/diaglogger.properties.
    void writePropertyFile(const std::string& text)
    {
        m_home.write("Documents/Orlix/diaglogger.properties", text);
    }

    // The property texts and the checks both take the path from here, so the child writes to the
    // same file that the test reads.
    std::string logFile() const { return m_home.file("orlix.log"); }

    CTempDir m_home;
};

TEST_F(ProcessLoggingTest, DefaultLoggingWritesNothingToStderr)
{
    // The documents folder exists but is empty: there is a place for a property file and no file
    // in it.
    boost::filesystem::create_directories(m_home.file("Documents"));
    const CChildResult child = run({"quiet", busApiConfigFolder()});
    EXPECT_EQ(child.exitCode, 0) << child.out;
    EXPECT_EQ(child.err, "");
}

TEST_F(ProcessLoggingTest, AClientsFirstCallToAnyApiWritesNothingToStderr)
{
    // A home folder without documents, and no home at all.
    for (const std::string& home : {m_home.path(), std::string()}) {
        // Each pair of home and function needs its own process, because only one call in a process
        // can be the first. Two homes and nine rows make 18 children.
        for (const SFirstCall& call : kFirstCalls) {
            SCOPED_TRACE(std::string(call.function) + " with HOME=\"" + home + "\"");
            // Calls runChild directly because runFirstCall always passes the path of m_home.
            const CChildResult child = runChild(ORLIX_FIRST_CALL_CHILD, {call.function},
                                                {{"HOME", home}, {"XDG_CONFIG_HOME", std::nullopt}});
            EXPECT_EQ(child.exitCode, 0);
            EXPECT_EQ(child.out, firstCallOutput(call));
            EXPECT_EQ(child.err, "");
        }
    }
}

TEST_F(ProcessLoggingTest, APropertyFileAppliesFromTheFirstCallOfAnyApi)
{
    // The root logger is off, so the file receives what CApiLogger writes from INFO upwards. The
    // pattern pads the level to five characters, hence the two blanks after INFO and the one after
    // ERROR in the expected records.
    writePropertyFile("log4cplus.rootLogger=OFF\n"
                      "log4cplus.logger.CApiLogger=INFO, FILE\n"
                      "log4cplus.appender.FILE=log4cplus::FileAppender\n"
                      "log4cplus.appender.FILE.File="
                      + logFile()
                      + "\n"
                        "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
                        "log4cplus.appender.FILE.layout.ConversionPattern=%-5p %c: %m%n\n");
    for (const SFirstCall& call : kFirstCalls) {
        if (call.record == nullptr)
            continue;
        SCOPED_TRACE(call.function);
        // Several rows expect the same beginning. Without the removal, a child that logs nothing
        // could pass on the file left by the child before it.
        boost::filesystem::remove(logFile());
        const CChildResult child = runFirstCall(call.function);
        EXPECT_EQ(child.exitCode, 0);
        EXPECT_EQ(child.out, firstCallOutput(call));
        EXPECT_EQ(child.err, "");
        const std::string logged = CTempDir::read(logFile());
        // Searching backwards from position 0 can match only at the very start, so the record has
        // to be the first thing in the file.
        EXPECT_EQ(logged.rfind(call.record, 0), 0u) << logged;
    }
}

TEST_F(ProcessLoggingTest, WithoutPropertyFileTheBuiltInConfigurationShowsErrors)
{
    // A missing file, and a folder where the file would be.
    for (const bool folderInTheWay : {false, true}) {
        // Both passes use the same home folder, so their order matters: the folder made in the
        // second pass stays and would spoil the case of the missing file.
        SCOPED_TRACE(folderInTheWay);
        if (folderInTheWay)
            boost::filesystem::create_directories(
                m_home.file("Documents/Orlix/diaglogger.properties"));
        const CChildResult child = run({"invalid-handle", busApiConfigFolder()});
        EXPECT_EQ(child.exitCode, 0) << child.out;
        EXPECT_NE(child.err.find("ERROR"), std::string::npos) << child.err;
        EXPECT_NE(child.err.find("Invalid device handle in orlix/c_api/Orlix_Bus_API.cpp:"),
                  std::string::npos)
            << child.err;
        // log4cplus puts its own name in front of its internal messages, so this shows that it
        // does not complain about the missing or unusable property file.
        EXPECT_EQ(child.err.find("log4cplus"), std::string::npos) << child.err;
    }
}

TEST_F(ProcessLoggingTest, APluginThatDoesNotLoadShowsOneWarningOnStderr)
{
    boost::filesystem::create_directories(m_home.file("Documents"));
    // The bus C API's small configuration, with a misspelt plug-in that
    // nothing of it needs.
    std::string properties = CTempDir::read(busApiConfigFolder() + "/device_properties.xml");
    const std::string environmentEnd = "</Environment>";
    const std::size_t at = properties.find(environmentEnd);
    // The test must end here if the tag is missing: npos plus the tag's 14 characters wraps round
    // to 13, and the list would land silently near the start of the text.
    ASSERT_NE(at, std::string::npos);
    properties.insert(at + environmentEnd.size(),
                      "<PluginList><Plugin>orlix_vicii</Plugin></PluginList>");
    const CTempDir config;
    config.write("device_properties.xml", properties);

    const CChildResult child = run({"log", config.path(), "hello from a client"});

    EXPECT_EQ(child.exitCode, 0) << child.out;
    // One line end means one line in all, so the text that the client logs must not appear beside
    // the warning.
    EXPECT_EQ(std::count(child.err.begin(), child.err.end(), '\n'), 1) << child.err;
    EXPECT_NE(child.err.find(" WARN "), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("Plugin orlix_vicii could not be loaded: orlix_vicii.so is in none "
                             "of the plugin folders "),
              std::string::npos)
        << child.err;
}

TEST_F(ProcessLoggingTest, PropertyFileConfiguresEverything)
{
    // Both loggers share one appender, and two children write to its file one after the other.
    // Append=true is what keeps the first record, since a FileAppender otherwise empties its file
    // on opening.
    writePropertyFile("log4cplus.rootLogger=OFF\n"
                      "log4cplus.logger.CApiLogger=INFO, FILE\n"
                      "log4cplus.logger.DiagLogger=ERROR, FILE\n"
                      "log4cplus.appender.FILE=log4cplus::FileAppender\n"
                      "log4cplus.appender.FILE.Append=true\n"
                      "log4cplus.appender.FILE.File="
                      + logFile()
                      + "\n"
                        "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
                        "log4cplus.appender.FILE.layout.ConversionPattern=%-5p %c: %m%n\n");
    const CChildResult logged = run({"log", busApiConfigFolder(), "hello from a client"});
    EXPECT_EQ(logged.exitCode, 0) << logged.out;
    const CChildResult failed = run({"invalid-handle", busApiConfigFolder()});
    EXPECT_EQ(failed.exitCode, 0) << failed.out;

    EXPECT_EQ(logged.err + failed.err, "");
    // Comparing the whole file also shows that neither child writes anything more, and that the
    // lines stand in the order of the runs.
    EXPECT_EQ(CTempDir::read(logFile()), "INFO  CApiLogger: hello from a client\n"
                                         "ERROR DiagLogger: Invalid device handle\n");
}

TEST_F(ProcessLoggingTest, FailedSetUpIsTriedAgainByTheNextOpen)
{
    // log4cplus creates appenders by registered type name, so the client has to register
    // OrxTest::FailsOnce before the property file is applied.
    writePropertyFile("log4cplus.rootLogger=OFF\n"
                      "log4cplus.logger.CApiLogger=INFO, ONCE\n"
                      "log4cplus.appender.ONCE=OrxTest::FailsOnce\n"
                      "log4cplus.appender.ONCE.File="
                      + logFile()
                      + "\n"
                        "log4cplus.appender.ONCE.layout=log4cplus::PatternLayout\n"
                        "log4cplus.appender.ONCE.layout.ConversionPattern=%m%n\n");
    const CChildResult child = run({"retry-setup", busApiConfigFolder(), "after the retry"});
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    // The pattern writes the bare message, so the file matches only if the appender worked in the
    // end and took exactly this one record.
    EXPECT_EQ(CTempDir::read(logFile()), "after the retry\n");
}

} // namespace
} // namespace OrxTest
