/*
 * Exercises the analog output channel against a fake device that journals the calls it receives. A
 * written value is checked against the limits, converted to raw units by the scaling, sent to the
 * device and cached, and listeners are told; while the channel is off, only the cache and the
 * listeners see it. The tests compare three views of the same write: the device journal, the
 * cached value and the recorded event codes. Further tests cover connecting, name conflicts and
 * the factory.
 */
#include "orlix/device/io/AnalogOutChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "tests/orlix/device/io/ChannelTestSupport.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/LogCapture.h"
#include "zub/Diag.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace OrxTest;

namespace {

// The device is a fixture member and the channels are locals of the tests, so a channel is
// destroyed before the device it points to.
class AnalogOutChannelTest : public CEnvironmentTestBase
{
protected:
    // Limits and scaling come from setProperties, not from the constructor. Even an empty body
    // matters, because it changes the default maximum.
    std::unique_ptr<Orx::CAnalogOutChannel> configured(const std::string& body)
    {
        auto channel = std::make_unique<Orx::CAnalogOutChannel>("AO1", &m_device, 4);
        channel->setProperties(channelEntry(body, "AO1"));
        return channel;
    }

    // An empty result means that no std::out_of_range was thrown, which is why some tests merely
    // compare with "".
    std::string rangeError(Orx::CAnalogOutChannel& channel, double value)
    {
        return messageOf<std::out_of_range>([&] { channel.writeOutput(value); });
    }

    CFakeAnalogOutDevice m_device{"AODev"};
};

TEST_F(AnalogOutChannelTest, LimitsAllowARelativeTolerance)
{
    auto channel = configured("<OutputValueMax>10</OutputValueMax>");
    CLogCapture exceptions("ExceptionLogger");
    channel->writeOutput(10.00005);
    EXPECT_EQ(m_device.output(4), 10.00005);
    const std::string text =
        "The output value 10.001 is greater than the maximum output value of analog channel AO1";
    EXPECT_EQ(rangeError(*channel, 10.001), text);
    EXPECT_EQ(exceptions.count("Exception std::out_of_range thrown: " + text), 1);
    EXPECT_EQ(channel->getOutputValue(), 10.00005);
    EXPECT_EQ(rangeError(*channel, -0.5),
              "The output value -0.5 is smaller than the minimum output value of analog channel AO1");
}

TEST_F(AnalogOutChannelTest, NonFiniteValuesAreRefused)
{
    auto channel = configured("");
    CEventRecorder events;
    channel->addEventListener(&events);
    // Comparisons with NaN are false, so a plain "value > maximum" test would let it through. The
    // expected text puts NaN on the upper side.
    EXPECT_EQ(rangeError(*channel, std::nan("")),
              "The output value nan is greater than the maximum output value of analog channel AO1");
    // The maximum is DBL_MAX here. Widened by a relative tolerance it would overflow to infinity,
    // which HUGE_VAL does not exceed, so the refusal has to hold in that case too.
    EXPECT_NE(rangeError(*channel, HUGE_VAL), "");
    EXPECT_EQ(rangeError(*channel, -HUGE_VAL),
              "The output value -inf is smaller than the minimum output value of analog channel AO1");
    // Clamping cannot bring NaN into the range, so the safe write throws as well.
    EXPECT_NE(messageOf<std::out_of_range>([&] { channel->safeWriteOutput(std::nan("")); }), "");
    EXPECT_TRUE(journal("AODev").empty());
    EXPECT_TRUE(events.codes().empty());
    EXPECT_EQ(channel->getOutputValue(), 0.0);
}

// A channel built directly gets the largest float as its maximum, a configured one without
// OutputValueMax gets DBL_MAX. Only the second can take 1e300.
TEST_F(AnalogOutChannelTest, DefaultMaximaDependOnConfiguration)
{
    Orx::CAnalogOutChannel direct("AO2", &m_device, 1);
    EXPECT_EQ(direct.maxOutputValue(), 3.4028234663852886e38);
    EXPECT_EQ(direct.minOutputValue(), 0.0);
    auto channel = configured("");
    EXPECT_EQ(channel->maxOutputValue(), DBL_MAX);
    channel->writeOutput(1e300);
    EXPECT_EQ(m_device.output(4), 1e300);
}

// The lower limit is the default minimum of 0, so -0.5 becomes 0 and 12 becomes 10, without an
// exception.
TEST_F(AnalogOutChannelTest, SafeWriteClamps)
{
    auto channel = configured("<OutputValueMax>10</OutputValueMax>");
    channel->safeWriteOutput(-0.5);
    EXPECT_EQ(m_device.output(4), 0.0);
    channel->safeWriteOutput(12);
    EXPECT_EQ(m_device.output(4), 10.0);
}

TEST_F(AnalogOutChannelTest, SafeWriteWithCrossedLimitsLogsTheAssertion)
{
    auto channel = configured("<OutputValueMax>1</OutputValueMax><OutputValueMin>5</OutputValueMin>");
    // Until the diagnostics are set up the diagnostic logger is the root logger.
    const std::string name = Zub::Diag::diagLogger().getName();
    CLogCapture diag(name == "root" ? std::string() : name);
    // The upper limit is tested first; the minimum then refuses the value.
    EXPECT_THROW(channel->safeWriteOutput(3), std::out_of_range);
    EXPECT_EQ(diag.count("Assertion failed: LowerLimit <= UpperLimit"), 1);
    EXPECT_TRUE(journal("AODev").empty());
}

// The configured 10 is a raw device value. With factor 2 the caller sees a maximum of 20, writes
// 20, and the device receives 20 / 2 = 10; the cache keeps the scaled 20.
TEST_F(AnalogOutChannelTest, LimitsAreRawAndFollowTheScaling)
{
    auto channel = configured("<OutputValueMax>10</OutputValueMax><ScalingFactor>2</ScalingFactor>"
                              "<ScalingOffset>0</ScalingOffset>");
    EXPECT_EQ(channel->maxOutputValue(), 20.0);
    channel->writeOutput(20);
    EXPECT_EQ(m_device.output(4), 10.0);
    EXPECT_EQ(channel->getOutputValue(), 20.0);
}

TEST_F(AnalogOutChannelTest, OffWritesRawZeroAndOnlyCaches)
{
    auto channel = configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>0</ScalingOffset>");
    CEventRecorder events;
    bool lockedDuringEvents = true;
    // The &= keeps the flag false once a single event arrives without the device lock. Listeners
    // thus run while the calling thread holds that lock.
    events.onEvent = [&](int) { lockedDuringEvents &= m_device.isLockedByThisThread(); };
    channel->addEventListener(&events);

    channel->setOn(false);
    channel->writeOutput(5);
    EXPECT_FALSE(channel->isOn());
    EXPECT_EQ(channel->getOutputValue(), 5.0);
    channel->setOn(true);
    // Switching off sends raw 0 before the off command. The 5 written meanwhile causes no device
    // call; switching on sends it as 5 / 2 = 2.5 and only then turns the output on, so the output
    // starts with the current value.
    EXPECT_EQ(journal("AODev"),
              (std::vector<std::string>{"AODev writeOutput 4 0", "AODev writeOn 4 off",
                                        "AODev writeOutput 4 2.5", "AODev writeOn 4 on"}));
    // Code 1 reports a value and code 2 an on/off change. The write made while off still notifies.
    EXPECT_EQ(events.codes(), (std::vector<int>{2, 1, 2}));
    EXPECT_TRUE(lockedDuringEvents);
    // Writing the cached value again raises another event; unlike updateCache, writeOutput does
    // not filter out repeats.
    channel->writeOutput(5);
    EXPECT_EQ(events.codes(), (std::vector<int>{2, 1, 2, 1}));
}

// Connecting adopts the state of the device instead of overwriting it: raw 3 becomes 3 * 2 = 6,
// and the off state is taken over too.
TEST_F(AnalogOutChannelTest, ConnectReadsTheDeviceIntoTheCache)
{
    auto channel = configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>0</ScalingOffset>");
    m_device.setOutput(4, 3.0, false);
    channel->connectToDevice();
    EXPECT_EQ(channel->getOutputValue(), 6.0);
    EXPECT_FALSE(channel->isOn());
}

// The arguments are the on state, the value and whether to notify. The first call repeats the
// state of a fresh channel, so nothing is reported; the second changes both but notification is
// off; the third reports the value before the on state.
TEST_F(AnalogOutChannelTest, UpdateCacheNotifiesOnlyChanges)
{
    auto channel = configured("");
    CEventRecorder events;
    channel->addEventListener(&events);
    channel->updateCache(true, 0.0, true);
    EXPECT_TRUE(events.codes().empty());
    channel->updateCache(false, 3.0, false);
    EXPECT_TRUE(events.codes().empty());
    EXPECT_EQ(channel->getOutputValue(), 3.0);
    channel->updateCache(true, 4.0, true);
    EXPECT_EQ(events.codes(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(journal("AODev").empty());
}

// The factor is changed inside the default scaling object itself, so the reset has to restore its
// numbers. 8 goes out as 8 / 4 = 2 before and as 8 / 2 = 4 afterwards.
TEST_F(AnalogOutChannelTest, ResetDefaultScalingRestoresTheConfiguredFactor)
{
    auto channel = configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>0</ScalingOffset>");
    dynamic_cast<Orx::CLinearScaling*>(channel->scaling())->setScalingFactor(4);
    channel->writeOutput(8);
    EXPECT_EQ(m_device.output(4), 2.0);
    channel->resetDefaultScaling();
    channel->writeOutput(8);
    EXPECT_EQ(m_device.output(4), 4.0);
}

TEST_F(AnalogOutChannelTest, DeviceCallsTakeTheWholeChannelNumber)
{
    // An LED array has more than 256 outputs: channel 260 is not channel 4.
    Orx::CAnalogOutChannel channel("AO260", &m_device, 260);
    channel.writeOutput(1);
    EXPECT_EQ(journal("AODev"), std::vector<std::string>{"AODev writeOutput 260 1"});
}

// A constructor that throws gets no destructor call, so an entry left for channel 6 would point to
// a dead object. The first AO1 must also keep its own entry.
TEST_F(AnalogOutChannelTest, DuplicateNameLeavesNoEntryOnTheDevice)
{
    auto channel = configured("");
    EXPECT_THROW(Orx::CAnalogOutChannel("AO1", &m_device, 6), Orx::CConfigurationException);
    EXPECT_EQ(m_device.findRegisteredRemoteIoChannel(6), nullptr);
    EXPECT_EQ(m_device.findRegisteredRemoteIoChannel(4), channel.get());
}

TEST_F(AnalogOutChannelTest, FactoryLooksTheDeviceUpAmongAnalogOutputs)
{
    Orx::CAnalogOutChannelFactory factory;
    EXPECT_EQ(factory.getTypeName(), "Orx::CAnalogOutChannel");
    std::unique_ptr<Orx::IIoChannelInterface> channel(
        factory.createObject(channelEntry("<Device>AODev</Device><ChannelNo>3</ChannelNo>", "AOx")));
    EXPECT_EQ(dynamic_cast<Orx::CAnalogOutChannel*>(channel.get())->getChannelNr(), 3);
    CFakeAnalogInDevice analogIn("AIDev");
    // AIDev exists, but as an analog input, so its name is not found among the outputs.
    EXPECT_THROW(factory.createObject(channelEntry("<Device>AIDev</Device><ChannelNo>3</ChannelNo>")),
                 Orx::CConfigurationException);
}

} // namespace
