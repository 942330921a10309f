// The scaling calls of the analog I/O and controller C APIs from several
// threads: while two threads set one line each, every pair read back and
// every value converted belongs to one of the two lines, never to a mix.
#include "tests/orlix/c_api/io/IoApiTestSupport.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/ControllerChannel.h"
#include "tests/support/FakeCoreObjects.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace OrxTest {
namespace {

struct CLine
{
    double factor;
    double offset;
};

// Apart, the two lines give four different results for every value used
// here, so a factor of one with the offset of the other shows.
constexpr CLine kLines[] = {{2.0, 1.0}, {4.0, 3.0}};
constexpr int kSettingsPerThread = 20000;
// The raw value of the inputs and the actual values.
constexpr double kRaw = 10.0;
// The client value written to outputs and set points.
constexpr double kClientValue = 21.0;

bool isOneLine(double factor, double offset)
{
    for (const CLine& line : kLines)
        if (factor == line.factor && offset == line.offset)
            return true;
    return false;
}

bool isScaledByOneLine(double scaled, double raw)
{
    for (const CLine& line : kLines)
        if (scaled == raw * line.factor + line.offset)
            return true;
    return false;
}

bool isUnscaledByOneLine(double raw, double scaled)
{
    for (const CLine& line : kLines)
        if (raw == (scaled - line.offset) / line.factor)
            return true;
    return false;
}

// One kind of scaling call: how a line is set, and one check of what the
// C API answers meanwhile. A check returns "" when the answer belongs to one
// line, else what it saw.
struct CScalingRace
{
    const char* what;
    std::function<long(const CLine&)> set;
    std::function<std::string()> check;
};

// Two checkers run from before the first setter starts until the last
// setting; each of two setters sets its own line kSettingsPerThread times.
// Returns the wrong answers seen, the first few of them and their number.
std::vector<std::string> race(const CScalingRace& row)
{
    std::mutex mutex;
    std::condition_variable changed;
    int checkersRunning = 0;
    std::vector<std::string> wrong;
    int wrongCount = 0;
    std::atomic<bool> settingDone{false};
    std::atomic<int> setFailures{0};

    auto checker = [&] {
        bool first = true;
        do {
            const std::string seen = row.check();
            if (!seen.empty()) {
                std::lock_guard<std::mutex> lock(mutex);
                if (++wrongCount <= 5)
                    wrong.push_back(seen);
            }
            if (first) {
                first = false;
                std::lock_guard<std::mutex> lock(mutex);
                ++checkersRunning;
                changed.notify_all();
            }
        } while (!settingDone.load());
    };
    auto setter = [&](const CLine& line) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30),
                                         [&] { return checkersRunning == 2; }));
        }
        for (int i = 0; i < kSettingsPerThread; ++i)
            if (row.set(line) != 0)
                ++setFailures;
    };

    // The checkers start on a line that was set, not on the identity.
    EXPECT_EQ(row.set(kLines[0]), 0);
    std::thread checkers[] = {std::thread(checker), std::thread(checker)};
    std::thread setters[] = {std::thread(setter, kLines[0]), std::thread(setter, kLines[1])};
    for (std::thread& t : setters)
        t.join();
    settingDone = true;
    for (std::thread& t : checkers)
        t.join();

    EXPECT_EQ(setFailures.load(), 0);
    if (wrongCount > 5)
        wrong.push_back("... " + std::to_string(wrongCount) + " wrong answers in all");
    return wrong;
}

std::string valueText(long result, const char* name, double value, bool fits)
{
    if (result == 0 && fits)
        return std::string();
    std::ostringstream text;
    text << "result " << result << ", " << name << " " << value;
    return text.str();
}

using ParametersSetter = long (*)(dev_hdl, double factor, double offset);
using ParametersGetter = long (*)(dev_hdl, double* factor, double* offset);
using ValueReader = long (*)(dev_hdl, double* value);

std::function<long(const CLine&)> lineSetter(ParametersSetter set, dev_hdl channel)
{
    return [=](const CLine& line) { return set(channel, line.factor, line.offset); };
}

std::function<std::string()> pairReadBack(ParametersGetter get, dev_hdl channel)
{
    return [=] {
        double factor = 0;
        double offset = 0;
        const long result = get(channel, &factor, &offset);
        if (result == 0 && isOneLine(factor, offset))
            return std::string();
        std::ostringstream text;
        text << "result " << result << ", factor " << factor << ", offset " << offset;
        return text.str();
    };
}

// A value read from a raw value of kRaw.
std::function<std::string()> scaledRead(ValueReader read, dev_hdl channel)
{
    return [=] {
        double value = 0;
        const long result = read(channel, &value);
        return valueText(result, "value", value, isScaledByOneLine(value, kRaw));
    };
}

class CScalingThreadsTest : public CIoApiTest
{
protected:
    void SetUp() override
    {
        CIoApiTest::SetUp();
        inputDevice.setInput(0, kRaw);
        controllerDevice.setActualValue(1, kRaw);
        ASSERT_EQ(OXAIO_LookupInChanByName("Level", &level), 0);
        ASSERT_EQ(OXAIO_LookupOutChanByName("Heater", &heater), 0);
        ASSERT_EQ(OXC_LookupChanByName("Temperature", &temperature), 0);
    }
    void TearDown() override
    {
        // Every read of a fake device is journalled.
        CCallJournal::instance().clear();
        CIoApiTest::TearDown();
    }

    void expectOneLineOnly(const CScalingRace& row)
    {
        SCOPED_TRACE(row.what);
        const std::vector<std::string> wrong = race(row);
        std::string list;
        for (const std::string& seen : wrong)
            list += "\n  " + seen;
        EXPECT_TRUE(wrong.empty()) << "answers from no line that was set:" << list;
    }

    CFakeAnalogInDevice inputDevice{"AI"};
    CFakeAnalogOutDevice outputDevice{"AO"};
    CFakeControllerDevice controllerDevice{"Controller"};
    Orx::CAnalogInChannel input{"Level", &inputDevice, 0};
    Orx::CAnalogOutChannel output{"Heater", &outputDevice, 3};
    Orx::CControllerChannel controller{"Temperature", &controllerDevice, 1};
    dev_hdl level = 0;
    dev_hdl heater = 0;
    dev_hdl temperature = 0;
};

TEST_F(CScalingThreadsTest, AnAnalogInputsPairAndReadingsComeFromOneLine)
{
    const auto set = lineSetter(OXAIO_SetInputSwScalingParam, level);
    expectOneLineOnly({"pair read back", set, pairReadBack(OXAIO_GetInputSwScalingParam, level)});
    expectOneLineOnly({"reading", set, scaledRead(OXAIO_ReadInput, level)});
}

TEST_F(CScalingThreadsTest, AnAnalogOutputsPairAndRawValuesComeFromOneLine)
{
    const auto set = lineSetter(OXAIO_SetOutputSwScalingParam, heater);
    expectOneLineOnly({"pair read back", set, pairReadBack(OXAIO_GetOutputSwScalingParam, heater)});
    // Each checker writes the same client value, so whichever write the
    // device holds last, its raw value was converted with one line.
    expectOneLineOnly({"raw output", set, [&] {
                           const long result = OXAIO_WriteOutput(heater, kClientValue);
                           const double raw = outputDevice.output(3);
                           return valueText(result, "raw output", raw,
                                            isUnscaledByOneLine(raw, kClientValue));
                       }});
}

TEST_F(CScalingThreadsTest, AControllersPairActualValuesAndSetPointsComeFromOneLine)
{
    const auto set = lineSetter(OXC_SetSwScalingParam, temperature);
    expectOneLineOnly({"pair read back", set, pairReadBack(OXC_GetSwScalingParam, temperature)});
    expectOneLineOnly({"actual value", set, scaledRead(OXC_ReadActualValue, temperature)});
    expectOneLineOnly({"raw set point", set, [&] {
                           const long result = OXC_WriteSetPoint(temperature, kClientValue);
                           const double raw = controllerDevice.readSetpoint(1);
                           return valueText(result, "raw set point", raw,
                                            isUnscaledByOneLine(raw, kClientValue));
                       }});
}

} // namespace
} // namespace OrxTest
