/*
 * Checks how a digital input channel turns the state of a fake device into its own, with and
 * without inversion. The channels are mostly built by the factory from XML, as a configuration
 * would do it, and read the device anew on each query. Further tests cover channels without a
 * device, the forwarding of events, and configurations that must be refused.
 */
#include "orlix/device/io/DigitalInChannel.h"

#include "orlix/common/Exceptions.h"
#include "tests/orlix/device/io/ChannelTestSupport.h"
#include "tests/support/FakeIoDevices.h"

#include <gtest/gtest.h>

#include <memory>

using namespace OrxTest;

namespace {

class DigitalInChannelTest : public CEnvironmentTestBase
{
protected:
    std::unique_ptr<Orx::IIoChannelInterface> build(const std::string& body)
    {
        return std::unique_ptr<Orx::IIoChannelInterface>(
            Orx::CDigitalInChannelFactory().createObject(channelEntry(body, "DI1")));
    }

    CFakeDigitalInDevice m_device{"DIDev"};
};

TEST_F(DigitalInChannelTest, InvertedChannelReportsTheOppositeState)
{
    auto built = build("<Device>DIDev</Device><ChannelNo>3</ChannelNo><Inverted>true</Inverted>");
    auto* channel = dynamic_cast<Orx::CDigitalInChannel*>(built.get());
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->isInverted());
    // No input has been set yet: the device reads off, so the inverted channel reads on.
    EXPECT_TRUE(channel->isOn());
    m_device.setInput(3, true);
    EXPECT_FALSE(channel->isOn());
}

TEST_F(DigitalInChannelTest, WithoutInvertedTheDeviceStateIsReported)
{
    // A missing key, "no" and "0" all mean not inverted. Each pass destroys its channel at the
    // end, which frees the name DI1 for the next.
    for (const char* inverted : {"", "<Inverted>no</Inverted>", "<Inverted>0</Inverted>"}) {
        auto built = build(std::string("<Device>DIDev</Device><ChannelNo>3</ChannelNo>") + inverted);
        auto* channel = dynamic_cast<Orx::CDigitalInChannel*>(built.get());
        EXPECT_FALSE(channel->isInverted()) << inverted;
        m_device.setInput(3, true);
        EXPECT_TRUE(channel->isOn());
        m_device.setInput(3, false);
        EXPECT_FALSE(channel->isOn());
    }
}

// A channel built from a state alone has no device and enters no name server. The second argument
// changes neither the reported state of the second channel nor makes it inverted.
TEST_F(DigitalInChannelTest, StateOnlyChannelReportsItsStateForEver)
{
    const Orx::CDigitalInChannel on(true, false), off(false, true);
    EXPECT_TRUE(on.isOn());
    EXPECT_FALSE(off.isOn());
    EXPECT_FALSE(off.isInverted());
    EXPECT_EQ(on.IoInterface(), nullptr);
    EXPECT_EQ(Orx::CDigitalInChannel::NameServer.count(), 0u);
}

TEST_F(DigitalInChannelTest, DeviceEventsReachTheListeners)
{
    Orx::CDigitalInChannel channel("DI2", &m_device, 1, false);
    CEventRecorder events;
    channel.addEventListener(&events);
    m_device.emitChannelEvent(1, 1);
    // The one-argument form packs both numbers: 0x0105 is channel 1 in the high byte and event
    // code 5 in the low byte.
    m_device.emitChannelEvent(0x0105);
    EXPECT_EQ(events.codes(), (std::vector<int>{1, 5}));
}

// The device exists under its name but is of the wrong kind, which counts as a configuration
// error.
TEST_F(DigitalInChannelTest, AnalogDeviceIsNotADigitalInput)
{
    CFakeAnalogInDevice analog("AIDev");
    EXPECT_THROW(build("<Device>AIDev</Device><ChannelNo>1</ChannelNo>"),
                 Orx::CConfigurationException);
}

TEST_F(DigitalInChannelTest, DuplicateNameLeavesNoEntry)
{
    Orx::CDigitalInChannel first("DI1", &m_device, 1, false);
    EXPECT_THROW(build("<Device>DIDev</Device><ChannelNo>2</ChannelNo>"),
                 Orx::CConfigurationException);
    // The refused channel must not stay registered for number 2, or the next event would reach a
    // destroyed object.
    EXPECT_EQ(m_device.findRegisteredRemoteIoChannel(2), nullptr);
    EXPECT_NO_THROW(m_device.emitChannelEvent(2, 1));
}

} // namespace
