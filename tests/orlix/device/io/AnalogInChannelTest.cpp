/*
 * Checks an analogue input channel against a fake device that journals its calls. A read goes from
 * the device through the optional filter and then the optional scaling, and the tests switch,
 * replace or remove these stages to see which value comes out. Other tests follow the channel's
 * two registrations, by name in the name server and by number on the device, which must both be
 * gone after destruction or a failed construction. The fixture's device has to outlive the
 * channels built on it. The last test reads one channel from two threads.
 */
#include "orlix/device/io/AnalogInChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/device/io/AnalogInMedianFilter.h"
#include "tests/orlix/device/io/ChannelTestSupport.h"
#include "tests/support/FakeIoDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

using namespace OrxTest;

namespace {

class AnalogInChannelTest : public CEnvironmentTestBase
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, then input 2 gets the value 3.0 that the expected results
        // start from.
        CEnvironmentTestBase::SetUp();
        m_device.setInput(2, 3.0);
    }

    // Builds a channel on input 2 that always has the name AI1. As names are unique, an earlier
    // channel must be destroyed before this is called again in the same test.
    std::unique_ptr<Orx::CAnalogInChannel> configured(const std::string& body)
    {
        auto channel = std::make_unique<Orx::CAnalogInChannel>("AI1", &m_device, 2);
        channel->setProperties(channelEntry(body, "AI1"));
        return channel;
    }

    // A fixture member, so it outlives the channels, which are local to the test bodies.
    CFakeAnalogInDevice m_device{"AIDev"};
};

TEST_F(AnalogInChannelTest, WithoutFilterAndScalingReadsTheDeviceValue)
{
    auto channel = configured("");
    EXPECT_EQ(channel->readInput(), 3.0);
    EXPECT_EQ(journal("AIDev"), std::vector<std::string>{"AIDev readInput 2"});
    EXPECT_EQ(Orx::CAnalogInChannel::NameServer.lookup("AI1"), channel.get());
    EXPECT_EQ(channel->analogInDevice(), &m_device);
}

TEST_F(AnalogInChannelTest, FlatScalingKeysNeedBothNumbers)
{
    auto scaled = configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>1</ScalingOffset>");
    // 3 × 2 + 1 = 7, while the raw read passes over the scaling.
    EXPECT_EQ(scaled->readInput(), 7.0);
    EXPECT_EQ(scaled->readRawDeviceInput(), 3.0);
    // Frees the name AI1 for the next channel. The two channels after it are temporaries that end
    // with their own statement, so they do not collide either.
    scaled.reset();
    EXPECT_EQ(configured("<ScalingFactor>2</ScalingFactor>")->readInput(), 3.0);
    EXPECT_EQ(configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>x</ScalingOffset>")
                  ->readInput(),
              3.0);
}

TEST_F(AnalogInChannelTest, ScalingElementWinsOverFlatKeys)
{
    auto channel = configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>1</ScalingOffset>"
                              "<Scaling x1=\"0\" y1=\"0\" x2=\"1\" y2=\"10\"/>");
    // The line through (0, 0) and (1, 10) turns 3 into 30. The flat keys would have given 7.
    EXPECT_EQ(channel->readInput(), 30.0);
}

TEST_F(AnalogInChannelTest, FilterThenScaling)
{
    auto channel = configured("<Filter Type=\"Orx::CAnalogInAverageFilter\" Values=\"2\"/>"
                              "<ScalingFactor>10</ScalingFactor><ScalingOffset>0</ScalingOffset>");
    // With one value in the window the mean is 3 itself, times 10.
    EXPECT_EQ(channel->readInput(), 30.0);
    m_device.setInput(2, 5.0);
    EXPECT_EQ(channel->readInput(), 40.0); // mean of 3 and 5, then scaled
    channel->setSwScalingOn(false);
    // This read pushes the 3 out of the window of two, so the mean of 5 and 5 comes back unscaled.
    // Switching the scaling off leaves the filter running.
    EXPECT_EQ(channel->readInput(), 5.0);
    channel->setSwScalingOn(true);
    EXPECT_EQ(channel->readInput(), 50.0);
}

TEST_F(AnalogInChannelTest, ClearFilterReadsTheScaledRawValueAgain)
{
    auto channel = configured("<Filter Type=\"Orx::CAnalogInMedianFilter\" Values=\"5\"/>");
    EXPECT_EQ(channel->readInput(), 3.0);
    m_device.setInput(2, 9.0);
    // The window now holds 3 and 9, and the filter gives 3, neither the new value nor the mean of
    // 6.
    EXPECT_EQ(channel->readInput(), 3.0);
    channel->clearFilter();
    EXPECT_EQ(channel->readInput(), 9.0);
    // A new filter starts with an empty window, so its first result is the current input. Null is
    // refused, which leaves clearFilter() as the way to remove a filter.
    channel->setFilter(new Orx::CAnalogInMedianFilter(3));
    EXPECT_EQ(channel->readInput(), 9.0);
    EXPECT_THROW(channel->setFilter(nullptr), Orx::CNullPointerException);
}

TEST_F(AnalogInChannelTest, InvalidFilterKeepsThePreviousFilter)
{
    auto channel = configured("<Filter Type=\"Orx::CAnalogInMedianFilter\" Values=\"3\"/>");
    EXPECT_THROW(channel->setProperties(channelEntry(
                     "<Filter Type=\"Orx::CAnalogInMedianFilter\" Values=\"0\"/>", "AI1")),
                 std::invalid_argument);
    // Puts a 3 into the window before the input jumps to 9. If the failed configuration had
    // dropped the filter, the next read would return 9.
    channel->readInput();
    m_device.setInput(2, 9.0);
    EXPECT_EQ(channel->readInput(), 3.0); // still the median of three
}

TEST_F(AnalogInChannelTest, ResetDefaultScalingBringsBackTheConfiguredScaling)
{
    auto channel = configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>1</ScalingOffset>");
    auto* linear = dynamic_cast<Orx::CLinearScaling*>(channel->scaling());
    ASSERT_NE(linear, nullptr);
    // Changes the live scaling object, which is then replaced altogether. The reset still gives 2
    // × 3 + 1 = 7, so the configured numbers must be kept apart from the object that scaling()
    // hands out. The pointer is not used again after setScaling().
    linear->setScalingFactor(100);
    channel->setScaling(new Orx::CLinearScaling(5, 0));
    EXPECT_EQ(channel->readInput(), 15.0);
    channel->resetDefaultScaling();
    EXPECT_EQ(channel->readInput(), 7.0);
}

TEST_F(AnalogInChannelTest, StatusAndCalibrationGoToTheDevice)
{
    auto channel = configured("");
    EXPECT_EQ(channel->readStatus(), 0x12u);
    channel->startCalibration();
    EXPECT_EQ(journal("AIDev"), (std::vector<std::string>{"AIDev readStatus 2",
                                                          "AIDev startCalibration 2"}));
}

TEST_F(AnalogInChannelTest, BaseDeviceHasNoStatusAndNoCalibration)
{
    // Implements just what the interface demands, so status and calibration run the base versions:
    // a status of 0 and a calibration that does nothing.
    struct CPlainDevice : Orx::IAnalogInInterface
    {
        unsigned short getNoOfChannels() const override { return 1; }
        Orx::IDeviceInterface* device() override { return nullptr; }
        double readInput(unsigned char) override { return 1.0; }
    } plain;
    Orx::CAnalogInChannel channel(&plain, 0);
    EXPECT_EQ(channel.readStatus(), 0u);
    EXPECT_NO_THROW(channel.startCalibration());
}

TEST_F(AnalogInChannelTest, DeviceCallsTakeTheLowEightBitsOfTheChannelNumber)
{
    // 260 is 256 + 4, so the device, whose channel parameter is an unsigned char, is asked for
    // input 4.
    Orx::CAnalogInChannel channel("AI260", &m_device, 260);
    m_device.setInput(4, 1.5);
    EXPECT_EQ(channel.readInput(), 1.5);
    EXPECT_EQ(journal("AIDev"), std::vector<std::string>{"AIDev readInput 4"});
}

TEST_F(AnalogInChannelTest, DeviceEventsReachEveryListenerOnce)
{
    auto channel = configured("");
    CEventRecorder first, second;
    channel->addEventListener(&first);
    channel->addEventListener(&second);
    // Adding the same listener again must not make it hear the event twice.
    channel->addEventListener(&first);
    m_device.emitChannelEvent(2, 1);
    EXPECT_EQ(first.codes(), std::vector<int>{1});
    EXPECT_EQ(second.codes(), std::vector<int>{1});
}

TEST_F(AnalogInChannelTest, DuplicateNameLeavesNoEntryOnTheDevice)
{
    auto channel = configured("");
    // The constructor throws on the taken name. An entry left behind for input 5 would point to an
    // object that was never completed, and the event sent below would reach it.
    EXPECT_THROW(Orx::CAnalogInChannel("AI1", &m_device, 5), Orx::CConfigurationException);
    EXPECT_EQ(m_device.findRegisteredRemoteIoChannel(5), nullptr);
    EXPECT_NO_THROW(m_device.emitChannelEvent(5, 1));
    EXPECT_EQ(Orx::CAnalogInChannel::NameServer.lookup("AI1"), channel.get());
}

TEST_F(AnalogInChannelTest, DestroyedChannelLeavesNoEntry)
{
    configured("").reset();
    EXPECT_EQ(m_device.findRegisteredRemoteIoChannel(2), nullptr);
    EXPECT_FALSE(Orx::CAnalogInChannel::NameServer.isRegistered("AI1"));
    // With the channel destroyed, the event must find no receiver. A leftover entry would lead to
    // a call on freed memory.
    m_device.emitChannelEvent(2, 1);
}

TEST_F(AnalogInChannelTest, FactoryBuildsFromTheEntry)
{
    Orx::CAnalogInChannelFactory factory;
    EXPECT_EQ(factory.getTypeName(), "Orx::CAnalogInChannel");
    // The device is looked up by the name in the entry. The caller owns the channel that comes
    // back, here through the unique_ptr.
    std::unique_ptr<Orx::IIoChannelInterface> channel(factory.createObject(
        channelEntry("<Device>AIDev</Device><ChannelNo>2</ChannelNo>", "AI7")));
    auto* analog = dynamic_cast<Orx::CAnalogInChannel*>(channel.get());
    ASSERT_NE(analog, nullptr);
    EXPECT_EQ(analog->getName(), "AI7");
    EXPECT_EQ(analog->readInput(), 3.0);

    // The three failures stay distinct: an unknown device name is a configuration error, while a
    // missing key and an unreadable number come through as the property tree's own exceptions.
    EXPECT_THROW(factory.createObject(channelEntry("<Device>Nobody</Device><ChannelNo>2</ChannelNo>")),
                 Orx::CConfigurationException);
    EXPECT_THROW(factory.createObject(channelEntry("<ChannelNo>2</ChannelNo>")),
                 boost::property_tree::ptree_bad_path);
    EXPECT_THROW(factory.createObject(channelEntry("<Device>AIDev</Device><ChannelNo>x</ChannelNo>")),
                 boost::property_tree::ptree_bad_data);
}

// Device events and clients read a channel from different threads: the
// filter's window is shared by all of them.
TEST_F(AnalogInChannelTest, ReadsFromSeveralThreadsShareOneFilter)
{
    auto channel = configured("<Filter Type=\"Orx::CAnalogInAverageFilter\" Values=\"4\"/>");
    // The input stays at 3.0, so the mean is exactly 3 however the two threads interleave, and
    // another result would mean a damaged window.
    auto reader = [&] {
        for (int i = 0; i < 500; ++i)
            EXPECT_EQ(3.0, channel->readInput());
    };
    std::thread other(reader);
    reader();
    // The thread's copy of the lambda refers to the local channel, so it must finish before the
    // channel is destroyed.
    other.join();
}

} // namespace
