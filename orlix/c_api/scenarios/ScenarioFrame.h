// What the scenario programs share: the Boost.Test runner in its shared
// form, the argument fixture, the waits, the error texts and the program's
// entry point. Each program defines BOOST_TEST_MODULE (its master test
// suite's name) before it includes this header, keeps its own globals and
// checks, and ends with ORX_SCENARIO_MAIN.
//
// Command line: runner options first, then, for the programs that take one,
// the configuration folder (best after "--", which keeps the runner from
// warning about it). Bad input is refused with one line on standard error
// and exit code 2 before the runner reports anything: a runner option the
// runner does not know, an argument the program does not take, a folder
// that is not a directory or holds no "device_properties.xml".
#pragma once

#ifndef BOOST_TEST_MODULE
#error "Define BOOST_TEST_MODULE, the program's master test suite name, first."
#endif

#define BOOST_TEST_DYN_LINK
#define BOOST_TEST_NO_MAIN
#include <boost/test/unit_test.hpp>

#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_Pump_API.h"
#include "zub/ErrorCodes.h"
#include "zub/PollingTimer.h"
#include "zub/Thread.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

// The runner's argument count and vector, copied when the fixture is made.
struct ArgsFixture
{
    ArgsFixture()
        : argc(boost::unit_test::framework::master_test_suite().argc),
          argv(boost::unit_test::framework::master_test_suite().argv)
    {
    }

    int argc;
    char** argv;
};

namespace Scenario {

// The SDK text of code, then " - " and the calling thread's extended
// last-error text when there is one; empty for a code of 0 or more.
inline std::string errorString(int code)
{
    if (code >= 0)
        return std::string();
    std::string text = ErrorToString(code);
    char buffer[128] = {};
    OXB_GetExtendedLastErrorString(buffer, sizeof buffer);
    const std::string extended(buffer, strnlen(buffer, sizeof buffer));
    if (!extended.empty())
        text += " - " + extended;
    return text;
}

// The folder the argument fixture names (its first argument), else the
// default.
inline const char* configFolder(const ArgsFixture& args, const char* defaultFolder)
{
    return args.argc >= 2 ? args.argv[1] : defaultFolder;
}

// Polls query every 100 ms, the first time 100 ms after the call, keeping
// each answer in result: true on 1, false at once on a negative answer,
// false once seconds have passed without one.
template <class Query> bool waitForFlag(Query query, int& result, unsigned seconds)
{
    Zub::CPollingTimer timeout(seconds * 1000);
    do {
        Zub::CThread::sleep(100);
        result = static_cast<int>(query());
        if (result != 0)
            return result > 0;
    } while (!timeout.isExpired());
    return result > 0;
}

// Polls OXP_IsPumping every 100 ms into result until it answers anything
// but 1 (true on 0, false on a negative answer) or seconds have passed;
// writes "Fill level: " with the level every 500 ms while it waits.
inline bool waitPumpingFinished(dev_hdl pump, int& result, unsigned seconds)
{
    Zub::CPollingTimer timeout(seconds * 1000);
    Zub::CPollingTimer report(500);
    do {
        Zub::CThread::sleep(100);
        if (report.isExpired()) {
            double level = 0.0;
            OXP_GetFillLevel(pump, &level);
            BOOST_TEST_MESSAGE("Fill level: " << level);
            report.restart();
        }
        result = static_cast<int>(OXP_IsPumping(pump));
        if (result != 1)
            return result == 0;
    } while (!timeout.isExpired());
    return result == 0;
}

// The program's command line, checked before the runner reports anything.
class CCommandLine
{
public:
    static CCommandLine& instance()
    {
        static CCommandLine commandLine;
        return commandLine;
    }

    // Runs the runner on the program's test cases and returns its exit code.
    int run(int argc, char** argv, bool takesFolder, const char* defaultFolder)
    {
        m_program = argc > 0 ? baseName(argv[0]) : std::string("scenario");
        m_takesFolder = takesFolder;
        m_defaultFolder = defaultFolder;
        // The runner writes its usage text for a bad option to standard
        // error; held back until it is known whether the options were fine.
        std::ostringstream held;
        m_saved = std::cerr.rdbuf(held.rdbuf());
        const int code = boost::unit_test::unit_test_main(&CCommandLine::init, argc, argv);
        if (m_saved != nullptr) {
            // The runner ended before its initialisation: a bad option (one
            // line of it) or a help text (all of it).
            std::cerr.rdbuf(m_saved);
            const std::string text = held.str();
            if (code != 0)
                std::cerr << m_program << ": " << firstLine(text) << std::endl;
            else
                std::cerr << text;
        }
        return code;
    }

private:
    static bool init()
    {
        CCommandLine& self = instance();
        std::streambuf* captured = std::cerr.rdbuf(self.m_saved);
        self.m_saved = nullptr;
        const std::string refusal = self.refusal();
        if (!refusal.empty()) {
            std::cerr << self.m_program << ": " << refusal << std::endl;
            std::exit(2);
        }
        // Anything the runner said while it read its options, such as its
        // warning about a folder given without "--", is shown now.
        if (auto* text = dynamic_cast<std::stringbuf*>(captured))
            std::cerr << text->str();
        return init_unit_test();
    }

    // Why the remaining arguments are refused, or empty.
    std::string refusal() const
    {
        const auto& suite = boost::unit_test::framework::master_test_suite();
        const int folders = m_takesFolder ? 1 : 0;
        if (suite.argc - 1 > folders)
            return std::string("unexpected argument '") + suite.argv[1 + folders] + "'"
                   + (m_takesFolder ? " (takes one configuration folder)" : " (takes no argument)");
        const std::string folder = m_takesFolder && suite.argc >= 2 ? suite.argv[1] : m_defaultFolder;
        struct stat info = {};
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return "configuration folder '" + folder + "' is not a directory";
        if (stat((folder + "/device_properties.xml").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return "configuration folder '" + folder + "' holds no device_properties.xml";
        return std::string();
    }

    static std::string baseName(const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    static std::string firstLine(const std::string& text)
    {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty())
                return line;
        }
        return "invalid command line";
    }

    std::string m_program;
    bool m_takesFolder = false;
    std::string m_defaultFolder;
    std::streambuf* m_saved = nullptr;
};

} // namespace Scenario

// The entry point: the runner on the program's test cases, after the
// command line was checked. takesFolder: the program reads a configuration
// folder as its first argument (the argument fixture), else it always opens
// defaultFolder.
#define ORX_SCENARIO_MAIN(takesFolder, defaultFolder)                                   \
    int main(int argc, char* argv[])                                                    \
    {                                                                                   \
        return Scenario::CCommandLine::instance().run(argc, argv, takesFolder, defaultFolder); \
    }
