/*
 * Exercises a digital output channel on a fake device: plain and inverted switching, pulse-width
 * modulation and pulse trains. In PWM mode a timer switches the output between its on and off
 * phases, while a duty cycle of zero or of the whole cycle holds the output steady without a
 * timer. Since the timer runs beside the test, the tests wait for a number of device writes and
 * then compare the journal. Durations are checked against the cycle length, so the order in which
 * they are set matters.
 */
#include "orlix/device/io/DigitalOutChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/io/DigitalOutPWMTimer.h"
#include "tests/orlix/device/io/ChannelTestSupport.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace OrxTest;

namespace {

class DigitalOutChannelTest : public CEnvironmentTestBase
{
protected:
    // Applies the configuration as a real start would, so PWM durations missing from the body get
    // their defaults. Clearing the journal afterwards lets each test list only the writes it
    // causes itself.
    std::unique_ptr<Orx::CDigitalOutChannel> configured(const std::string& body = "",
                                                        bool inverted = false)
    {
        auto channel = std::make_unique<Orx::CDigitalOutChannel>("DO1", &m_device, 2, inverted);
        channel->setProperties(channelEntry(body, "DO1"));
        CCallJournal::instance().clear();
        return channel;
    }

    // Waits for a total, not for further writes: a test that wants more has to add the current
    // count. The long limit matters only when writes fail to come.
    bool waitForWrites(int count)
    {
        return waitFor([&] { return m_device.writeCount() >= count; }, std::chrono::seconds(20));
    }

    CFakeDigitalOutDevice m_device{"DODev"};
};

// Inversion applies in both directions, so a written value reads back unchanged while the device
// holds its opposite.
TEST_F(DigitalOutChannelTest, InvertedChannelWritesAndReadsTheOppositeState)
{
    auto channel = configured("", true);
    channel->writeOn(true);
    EXPECT_FALSE(m_device.isOn(2));
    EXPECT_TRUE(channel->isOn());
    channel->writeOn(false);
    EXPECT_TRUE(m_device.isOn(2));
    EXPECT_FALSE(channel->isOn());
    EXPECT_EQ(journal("DODev"),
              (std::vector<std::string>{"DODev writeOutput 2 off", "DODev writeOutput 2 on"}));
    EXPECT_EQ(channel->digitalOutInterface(), &m_device);
    EXPECT_EQ(channel->IoInterface(), &m_device);
}

// The defaults are a cycle of 100 ms with an on-duration of 0. With no on phase there is nothing
// to alternate, so switching PWM on writes off once and starts no timer.
TEST_F(DigitalOutChannelTest, ConfiguredWithoutPwmKeysHoldsTheOutputOffWithoutTimer)
{
    auto channel = configured();
    EXPECT_EQ(channel->pwmControl().cycleDuration_ms(), 100u);
    EXPECT_EQ(channel->pwmControl().onDuration_ms(), 0u);
    channel->setPWMMode(true);
    EXPECT_TRUE(channel->pwmModeActive());
    EXPECT_FALSE(channel->pwmControl().isTimerRunning());
    EXPECT_EQ(journal("DODev"), std::vector<std::string>{"DODev writeOutput 2 off"});
}

TEST_F(DigitalOutChannelTest, HalfDutyCycleTogglesAboutEveryFiftyMilliseconds)
{
    auto channel = configured();
    // 50 percent of the 100 ms cycle gives phases of 50 ms each.
    channel->setPWMDutyCycle(50);
    EXPECT_TRUE(journal("DODev").empty()) << "durations change nothing while PWM is off";
    channel->setPWMMode(true);
    ASSERT_TRUE(waitForWrites(2));
    // Taken once the switching runs. The first of the six writes may follow at once, but five full
    // phases, about 250 ms, lie between it and the sixth; the bound of 200 ms leaves room for
    // timer tolerance.
    const auto start = std::chrono::steady_clock::now();
    const int first = m_device.writeCount();
    ASSERT_TRUE(waitForWrites(first + 6));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Six phase changes of 50 ms each; a loaded machine only makes it slower.
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
    channel->setPWMMode(false);
    EXPECT_FALSE(channel->pwmControl().isTimerRunning());
    EXPECT_FALSE(m_device.isOn(2));
    const auto writes = journal("DODev");
    // The last entry is left out: it is the off written by stopping, which may follow an off phase
    // and so repeat it.
    for (std::size_t i = 1; i + 1 < writes.size(); ++i)
        EXPECT_NE(writes[i], writes[i - 1]) << "phases alternate";
}

// The limiting variant cuts 150 percent to 100, which is 100 of 100 ms. An on phase as long as the
// cycle needs no timer, so the output just stays on.
TEST_F(DigitalOutChannelTest, SafeDutyCycleAboveHundredHoldsTheOutputOn)
{
    auto channel = configured();
    channel->setPWMMode(true);
    channel->safeWritePWMDutyCycle(150);
    EXPECT_EQ(channel->pwmControl().onDuration_ms(), 100u);
    EXPECT_FALSE(channel->pwmControl().isTimerRunning());
    EXPECT_TRUE(channel->isOn());
}

// The strict variant throws instead: 150 percent of 100 ms is longer than the cycle. The duration
// of 30 ms set before stays in force.
TEST_F(DigitalOutChannelTest, DutyCycleAboveHundredIsRefused)
{
    auto channel = configured();
    channel->setPWMDutyCycle(30);
    try {
        channel->setPWMDutyCycle(150);
        FAIL() << "no exception";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Cycle duration [100] less than on-duration[150].");
    }
    EXPECT_EQ(channel->pwmControl().onDuration_ms(), 30u);
}

// An on-duration of 150 ms fits only a cycle already raised to 200 ms. Read in the other order, it
// would be checked against the default of 100 ms and refused, as the second channel shows.
TEST_F(DigitalOutChannelTest, ConfigurationSetsTheCycleBeforeTheOnDuration)
{
    auto channel = configured("<PWMCycleDuration_ms>200</PWMCycleDuration_ms>"
                              "<PWMOnDuration_ms>150</PWMOnDuration_ms>");
    EXPECT_EQ(channel->pwmControl().cycleDuration_ms(), 200u);
    EXPECT_EQ(channel->pwmControl().onDuration_ms(), 150u);
    Orx::CDigitalOutChannel other("DO2", &m_device, 3, false);
    // A cycle of zero length is refused.
    EXPECT_THROW(other.setProperties(channelEntry("<PWMCycleDuration_ms>0</PWMCycleDuration_ms>")),
                 std::range_error);
    EXPECT_THROW(other.setProperties(channelEntry("<PWMOnDuration_ms>150</PWMOnDuration_ms>")),
                 std::range_error);
    // Text that is no number is no error: the cycle falls back to 100 ms.
    other.setProperties(channelEntry("<PWMCycleDuration_ms>abc</PWMCycleDuration_ms>"));
    EXPECT_EQ(other.pwmControl().cycleDuration_ms(), 100u);
}

// A pulse train uses the same timer as PWM but does not switch the mode on, neither while it runs
// nor afterwards.
TEST_F(DigitalOutChannelTest, PulseTrainLeavesPwmModeAlone)
{
    auto channel = configured();
    channel->pulse(20, 3, 80);
    EXPECT_FALSE(channel->pwmModeActive());
    // Three pulses: on and off three times, then the timer stops itself.
    ASSERT_TRUE(waitForWrites(6));
    // The timer may stop a little after the last write, so its end is awaited separately.
    EXPECT_TRUE(waitFor([&] { return !channel->pwmControl().isTimerRunning(); },
                        std::chrono::seconds(20)));
    EXPECT_EQ(journal("DODev"),
              (std::vector<std::string>{"DODev writeOutput 2 on", "DODev writeOutput 2 off",
                                        "DODev writeOutput 2 on", "DODev writeOutput 2 off",
                                        "DODev writeOutput 2 on", "DODev writeOutput 2 off"}));
    EXPECT_FALSE(channel->pwmModeActive());
}

TEST_F(DigitalOutChannelTest, PwmOperationsRunUnderTheDeviceLockAndEdgesWithout)
{
    auto channel = configured();
    channel->setPWMDutyCycle(50);
    channel->setPWMMode(true);
    ASSERT_TRUE(waitForWrites(4));
    // Covers every write so far, including the one that began the switching.
    EXPECT_EQ(m_device.lockedWriteCount(), 0) << "timer edges switch without the device lock";
    channel->setPWMMode(false);
    // The count was zero until here, so the single locked write is the one made by stopping.
    EXPECT_EQ(m_device.lockedWriteCount(), 1) << "stopping writes off under the device lock";
}

// The channel is destroyed in the middle of its switching. Its timer has to end with it, or it
// would go on writing through a channel that is gone.
TEST_F(DigitalOutChannelTest, DestroyingTheChannelStopsTheSwitching)
{
    auto channel = configured();
    channel->setPWMDutyCycle(50);
    channel->setPWMMode(true);
    ASSERT_TRUE(waitForWrites(2));
    channel.reset();
    // Read after the destruction, so that writes made up to then do not count as late ones.
    const int writes = m_device.writeCount();
    // Here the time-out is the success: 200 ms would hold about four phases of 50 ms.
    EXPECT_FALSE(waitFor([&] { return m_device.writeCount() > writes; },
                         std::chrono::milliseconds(200)));
    EXPECT_EQ(m_device.findRegisteredRemoteIoChannel(2), nullptr);
}

// The value 1 counts as true for the inversion. The second creation fails on the name DOx, and the
// device must then hold no entry for channel 6.
TEST_F(DigitalOutChannelTest, FactoryReadsInvertedAndDuplicateNamesLeaveNoEntry)
{
    Orx::CDigitalOutChannelFactory factory;
    EXPECT_EQ(factory.getTypeName(), "Orx::CDigitalOutChannel");
    std::unique_ptr<Orx::IIoChannelInterface> built(factory.createObject(channelEntry(
        "<Device>DODev</Device><ChannelNo>5</ChannelNo><Inverted>1</Inverted>", "DOx")));
    EXPECT_TRUE(dynamic_cast<Orx::CDigitalOutChannel*>(built.get())->isInverted());
    EXPECT_THROW(factory.createObject(channelEntry(
                     "<Device>DODev</Device><ChannelNo>6</ChannelNo>", "DOx")),
                 Orx::CConfigurationException);
    EXPECT_EQ(m_device.findRegisteredRemoteIoChannel(6), nullptr);
}

} // namespace
