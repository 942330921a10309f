// The LED array's polling thread: inputs reach the channel objects as
// events, a failing array is logged and polled on, a stop ends the thread
// before disconnect returns, and clients write while it polls.
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/ledarray/LedArrayAnalogOutDevice.h"
#include "orlix/driver/ledarray/LedArrayIO.h"
#include "tests/orlix/driver/ledarray/LedArrayTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/serial/LedArrayTwin.h"
#include "tests/support/serial/ScriptedRixResponder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Orx::CLedArrayAnalogOutDevice;
using OrxTest::CLedArrayTwin;
using OrxTest::CScriptedRixResponder;
using OrxTest::waitFor;
using namespace std::chrono_literals;

constexpr auto Generous = std::chrono::milliseconds(20000);

class LedArrayPolling : public OrxTest::CLedArrayEnvironment
{
protected:
    void SetUp() override
    {
        CLedArrayEnvironment::SetUp();
        ASSERT_TRUE(twin.ok());
        bus = addBus(twin.portPath());
        array = addDevice(*bus, 2, true);
        bus->connect();
    }

    // A completed cycle reads analog input 2 last.
    int cycles() const { return twin.readCount(0x6401, 3); }
    bool waitForCycles(int count) const
    {
        return waitFor([&] { return cycles() >= count; }, Generous);
    }

    CLedArrayTwin twin;
    std::shared_ptr<Orx::CRixBus> bus;
    CLedArrayAnalogOutDevice* array = nullptr;
};

TEST_F(LedArrayPolling, ChangedInputsReachTheChannelObjects)
{
    array->connectToDevice();
    EXPECT_TRUE(array->isPolling());
    auto* cover = Orx::CDigitalInChannel::NameServer.lookup("LA_DI_Cover");
    auto* temperature = Orx::CAnalogInChannel::NameServer.lookup("LA_AI0_Temperature");
    ASSERT_NE(nullptr, cover);
    ASSERT_NE(nullptr, temperature);
    OrxTest::CChannelEventCount coverEvents(cover);
    OrxTest::CChannelEventCount temperatureEvents(temperature);
    ASSERT_TRUE(waitForCycles(1));

    twin.setValue(0x6100, 1, 0x0400);
    twin.setValue(0x6401, 1, 0xFFF6);
    ASSERT_TRUE(waitFor([&] { return coverEvents.count() >= 1 && temperatureEvents.count() >= 1; }, Generous));
    EXPECT_TRUE(cover->isOn());
    EXPECT_FALSE(Orx::CDigitalInChannel::NameServer.lookup("LA_DI_Plate")->isOn());
    EXPECT_EQ(-10.0, temperature->readInput());
    array->disconnectFromDevice();
}

TEST_F(LedArrayPolling, ADisconnectInThePauseEndsTheThreadBeforeItReturns)
{
    array->connectToDevice();
    ASSERT_TRUE(waitForCycles(1));
    OrxTest::CLogCapture deviceLog("OrxDeviceLogger");
    array->disconnectFromDevice();
    EXPECT_EQ(1, deviceLog.count("LED Array LA polling thread finished"));
    EXPECT_EQ(0, deviceLog.countContaining("still busy"));
    EXPECT_FALSE(array->isPolling());
    const int polled = cycles();

    // Disconnect again does nothing; connect polls again, with the channel
    // objects of the first connect still bound.
    array->disconnectFromDevice();
    array->connectToDevice();
    EXPECT_TRUE(array->isPolling());
    ASSERT_TRUE(waitForCycles(polled + 1));
    twin.setValue(0x6100, 1, 0x0001);
    ASSERT_TRUE(waitFor([] { return Orx::CDigitalInChannel::NameServer.lookup("LA_DI1")->isOn(); }, Generous));
    Orx::CAnalogOutChannel::NameServer.lookup("LA_Bank0")->writeOutput(100.0);
    EXPECT_EQ(100.0, Orx::CAnalogOutChannel::NameServer.lookup("LA_Channel11")->getOutputValue());
}

TEST_F(LedArrayPolling, AnArrayThatStopsAnsweringIsLoggedAndPolledOn)
{
    OrxTest::CLogCapture deviceLog("OrxDeviceLogger");
    array->connectToDevice();
    ASSERT_TRUE(waitForCycles(1));
    twin.removeEntry(0x6100, 1);
    const int before = cycles();
    ASSERT_TRUE(waitForCycles(before + 2));
    EXPECT_GE(deviceLog.count("Polling LED array LA inputs caused error: Error 0x6020000 (100794368d) - Object "
                              "does not exist in the object dictionary"),
              1);
    twin.setEntry(0x6100, 1, 2, 0x0002);
    ASSERT_TRUE(waitFor([] { return Orx::CDigitalInChannel::NameServer.lookup("LA_DI2")->isOn(); }, Generous));
}

TEST_F(LedArrayPolling, ClientsWriteAndReadWhilePolling)
{
    array->connectToDevice();
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto writer = [&](const std::string& channel, const std::string& output, const std::string& input) {
        auto* led = Orx::CAnalogOutChannel::NameServer.lookup(channel);
        auto* digital = Orx::CDigitalOutChannel::NameServer.lookup(output);
        auto* analog = Orx::CAnalogInChannel::NameServer.lookup(input);
        for (int i = 0; !stop; ++i) {
            try {
                led->writeOutput(double(i % 100));
                digital->writeOn(i % 2 == 0);
                analog->readInput();
                array->digitalOut()->readOutputs();
            } catch (...) {
                ++failures;
            }
        }
    };
    const int before = cycles();
    std::thread first(writer, "LA_Channel1", "LA_DO0", "LA_AI1");
    std::thread second(writer, "LA_Bank0", "LA_DO1", "LA_AI2");
    const bool polled = waitForCycles(before + 2);
    stop = true;
    first.join();
    second.join();
    EXPECT_TRUE(polled);
    EXPECT_EQ(0, failures);
    array->disconnectFromDevice();
}

// A cycle held up by a retry: the stop wakes the pause that follows, so the
// thread ends with the cycle, well within the stop's wait, instead of after
// a whole pause.
class LedArrayPollingStop : public OrxTest::CLedArrayEnvironment
{
protected:
    CScriptedRixResponder line;
};

TEST_F(LedArrayPollingStop, AStopDuringARetryEndsTheCycleWithoutItsPause)
{
    ASSERT_TRUE(line.ok());
    line.setValue(0x1000, 0, 0x00050191); // digital and analog inputs
    line.setValue(0x2101, 0, 12);
    line.setValue(0x2200, 0, 0);
    // The retry pause after the stop, 120 ms, and the polling pause of
    // 1100 ms together outlast the stop's wait of 1200 ms: a stop that did
    // not wake the polling pause would be reported as still busy.
    line.setValue(0x2003, 0, 100);
    line.setValue(0x6100, 1, 0);
    for (unsigned char sub = 1; sub <= 3; ++sub)
        line.setValue(0x6401, sub, 0);
    auto bus = addBus(line.portPath());
    CLedArrayAnalogOutDevice* array = addDevice(*bus, 2, false);
    bus->connect();
    array->connectToDevice();
    // Six requests to connect, four for each cycle.
    ASSERT_TRUE(waitFor([&] { return line.requests().size() >= 10; }, Generous));

    // The next request misses its acknowledge, which waits on the line until
    // the stop has been asked for; the retry comes after the stop.
    line.script({{CScriptedRixResponder::eStep::NakOpcode, 0, true}});
    ASSERT_TRUE(waitFor([&] { return line.holding(); }, Generous));
    OrxTest::CLogCapture deviceLog("OrxDeviceLogger");
    std::thread disconnecting([&] { array->disconnectFromDevice(); });
    const bool stopAsked = waitFor([&] { return !array->isPolling(); }, Generous);
    line.release();
    disconnecting.join();
    ASSERT_TRUE(stopAsked);
    EXPECT_EQ(1, line.lineFeeds());
    EXPECT_EQ(1, deviceLog.count("RixDevReadObject returned error -583. Retrying data transfer."));
    EXPECT_EQ(1, deviceLog.count("LED Array LA polling thread finished"));
    EXPECT_EQ(0, deviceLog.countContaining("still busy"));
    // The retry was answered and the cycle read to its end; no other began.
    const auto requests = line.requests();
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(0x6100, requests[requests.size() - 4].index);
    for (unsigned char sub = 1; sub <= 3; ++sub) {
        EXPECT_EQ(0x6401, requests[requests.size() - 4 + sub].index);
        EXPECT_EQ(sub, requests[requests.size() - 4 + sub].subIndex);
    }
}

} // namespace
