/*
 * Exercises the buffered analog input channel, which leaves scaling to its device: the channel
 * hands over its scaling object and returns read values as they come. Most tests follow that
 * pointer through configuration, replacement, removal and user scalings, because device and
 * channel share one object and exactly one owner may free it. Others cover the sample buffer,
 * where a block replaces its predecessor and a reader holds off writers between beginAccess and
 * endAccess.
 */
#include "orlix/device/io/BufferedAnalogInChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/device/UserScaling.h"
#include "orlix/device/io/StdVectorSampleBuffer.h"
#include "tests/orlix/device/io/ChannelTestSupport.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/WaitFor.h"
#include "tests/support/WatchedScaling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace OrxTest;

namespace {

// The device outlives the channels, which are locals of the tests. It keeps the scaling it was
// last given, so the tests can compare that pointer with the one the channel reports.
class BufferedAnalogInChannelTest : public CEnvironmentTestBase
{
protected:
    std::unique_ptr<Orx::CBufferedAnalogInChannel> configured(const std::string& body)
    {
        auto channel = std::make_unique<Orx::CBufferedAnalogInChannel>("BAI1", &m_device, 1);
        channel->setProperties(channelEntry(body, "BAI1"));
        return channel;
    }

    CFakeBufferedAnalogInDevice m_device{"BDev"};
};

// Device and channel hold the same object, not copies. The input 3 has to come back as 3; a result
// of 6 would mean that the channel had applied the factor 2 a second time.
TEST_F(BufferedAnalogInChannelTest, ConfiguredScalingReachesTheDeviceAndReadsAreNotScaledAgain)
{
    auto channel = configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>0</ScalingOffset>");
    auto* linear = dynamic_cast<Orx::CLinearScaling*>(m_device.inputScaling(1));
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear, channel->scaling());
    EXPECT_EQ(linear->getScalingFactor(), 2.0);
    m_device.setInput(1, 3.0);
    EXPECT_EQ(channel->readInput(), 3.0);
}

// The constructor does not touch the device scaling; configuring the channel does. The channel is
// registered under its name both as a plain and as a buffered analog input.
TEST_F(BufferedAnalogInChannelTest, NoScalingReachesTheDeviceAtConstruction)
{
    Orx::CBufferedAnalogInChannel channel("BAI2", &m_device, 2);
    EXPECT_TRUE(journal("BDev setInputScaling").empty());
    EXPECT_EQ(Orx::CAnalogInChannel::NameServer.lookup("BAI2"), &channel);
    EXPECT_EQ(Orx::CBufferedAnalogInChannel::NameServer.lookup("BAI2"), &channel);
}

TEST_F(BufferedAnalogInChannelTest, ParameterChangesArePassedAgain)
{
    auto channel = configured("");
    auto* client = new Orx::CLinearScaling(3, 0);
    channel->setScaling(client);
    EXPECT_EQ(m_device.inputScaling(1), client);
    // Clearing the journal drops the call made by setScaling, so the one entry left comes from the
    // factor change. The channel has to follow changes inside the scaling, not just a new pointer.
    CCallJournal::instance().clear();
    client->setScalingFactor(5);
    EXPECT_EQ(journal("BDev"), std::vector<std::string>{"BDev setInputScaling 1"});
}

// setScaling gives the object to the channel and removeScaling gives it back. The device has to be
// switched to the default in the same step, or it would keep a pointer to an object that the
// caller may delete.
TEST_F(BufferedAnalogInChannelTest, RemoveScalingPassesTheDefaultAndHandsTheClientScalingBack)
{
    auto channel = configured("");
    int destroyed = 0;
    auto* client = new CWatchedScaling(3, 0.0, destroyed);
    channel->setScaling(client);
    std::unique_ptr<Orx::IScalingInterface> back(channel->removeScaling());
    EXPECT_EQ(back.get(), client);
    EXPECT_EQ(m_device.inputScaling(1), channel->scaling());
    EXPECT_NE(m_device.inputScaling(1), client);
    // The returned scaling no longer drives the channel.
    CCallJournal::instance().clear();
    // A changed factor would cause a setInputScaling call if the channel still followed this
    // object.
    client->setScalingFactor(7);
    EXPECT_TRUE(journal("BDev").empty());
    // CWatchedScaling counts its destruction in the given variable; 1 shows that the caller was
    // the only owner left.
    back.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(BufferedAnalogInChannelTest, UserScalingLeavesTheDeviceWithItsDeviceScalingAndIsOwned)
{
    // The counter lives outside the block, so it can still be read after the channel is gone.
    int destroyed = 0;
    {
        auto channel = configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>0</ScalingOffset>");
        auto* user = new Orx::CUserScaling;
        user->setUserScaling(new CWatchedScaling(10, 0.0, destroyed));
        // registerAt passes the user scaling to the channel, which frees it later, so the test
        // must not delete it. The device keeps the scaling with factor 2, not the user factor of
        // 10.
        user->registerAt(channel.get());
        EXPECT_EQ(m_device.inputScaling(1), channel->scaling());
        EXPECT_EQ(m_device.inputScaling(1), user->deviceScaling());
        EXPECT_EQ(dynamic_cast<Orx::CLinearScaling*>(m_device.inputScaling(1))->getScalingFactor(),
                  2.0);
    }
    // The channel freed the user scaling with its layer; AddressSanitizer
    // reports a leak or a double free otherwise.
    EXPECT_EQ(destroyed, 1);
}

// The client scaling becomes the device scaling beneath the user layer. Replacing it frees it at
// once, hence the count of 1 inside the block; the same count after the block shows that the
// channel did not free it again.
TEST_F(BufferedAnalogInChannelTest, UserScalingOnAClientScalingTakesItOver)
{
    int destroyed = 0;
    {
        auto channel = configured("");
        auto* client = new CWatchedScaling(3, 0.0, destroyed);
        channel->setScaling(client);
        auto* user = new Orx::CUserScaling;
        user->registerAt(channel.get());
        EXPECT_EQ(m_device.inputScaling(1), client);
        EXPECT_EQ(channel->scaling(), client);
        channel->setScaling(new Orx::CLinearScaling(4, 0));
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 1);
}

// Once the scaling with factor 9 is dropped, the device has to receive the default again, with the
// configured factor 2 and not a neutral one.
TEST_F(BufferedAnalogInChannelTest, ResetDefaultScalingPassesTheDefault)
{
    auto channel = configured("<ScalingFactor>2</ScalingFactor><ScalingOffset>0</ScalingOffset>");
    channel->setScaling(new Orx::CLinearScaling(9, 0));
    channel->resetDefaultScaling();
    EXPECT_EQ(m_device.inputScaling(1), channel->scaling());
    EXPECT_EQ(dynamic_cast<Orx::CLinearScaling*>(channel->scaling())->getScalingFactor(), 2.0);
}

TEST_F(BufferedAnalogInChannelTest, BufferAndRangeGoToTheDevice)
{
    auto channel = configured("");
    auto buffer = std::make_shared<Orx::CStdVectorSampleBuffer>();
    channel->setBuffer(buffer);
    EXPECT_EQ(channel->sampleBuffer(), buffer);
    channel->setInputRangeRaw(-10, 10);
    // The two setters are the only entries: an empty configuration passes no scaling to the
    // device. The range goes out in raw units.
    EXPECT_EQ(journal("BDev set"),
              (std::vector<std::string>{"BDev setBuffer 1", "BDev setChannelRange 1 -10 10"}));
    EXPECT_EQ(channel->bufferedAnalogInDevice(), &m_device);
}

TEST_F(BufferedAnalogInChannelTest, FactoryLooksAmongBufferedDevicesOnly)
{
    Orx::CBufferedAnalogInChannelFactory factory;
    EXPECT_EQ(factory.getTypeName(), "Orx::CBufferedAnalogInChannel");
    std::unique_ptr<Orx::IIoChannelInterface> built(
        factory.createObject(channelEntry("<Device>BDev</Device><ChannelNo>3</ChannelNo>", "Bx")));
    EXPECT_NE(dynamic_cast<Orx::CBufferedAnalogInChannel*>(built.get()), nullptr);
    CFakeAnalogInDevice plain("AIDev");
    EXPECT_THROW(factory.createObject(channelEntry("<Device>AIDev</Device><ChannelNo>3</ChannelNo>")),
                 Orx::CConfigurationException);
    // The name Bx is still held by the first channel, so the second attempt fails on the name
    // although device channel 4 is free, and it must leave no entry there.
    EXPECT_THROW(factory.createObject(channelEntry("<Device>BDev</Device><ChannelNo>4</ChannelNo>", "Bx")),
                 Orx::CConfigurationException);
    EXPECT_EQ(m_device.findRegisteredRemoteIoChannel(4), nullptr);
}

// A fresh buffer has a sample time of 0.1 s, no cycle time and a default time stamp. After blocks
// of three and five values only the five remain, with the stamp of the second block.
TEST(SampleBufferTest, HoldsExactlyTheLatestBlock)
{
    Orx::CStdVectorSampleBuffer buffer;
    EXPECT_EQ(buffer.sampleTime_s(), 0.1);
    EXPECT_EQ(buffer.cycleTime_ms(), 0);
    EXPECT_EQ(buffer.timeStamp(), Orx::ISampleBufferInterface::TimePoint{});
    const std::vector<double> three{1, 2, 3}, five{5, 6, 7, 8, 9};
    const auto first = std::chrono::system_clock::now();
    const auto second = first + std::chrono::seconds(1);
    buffer.storeSampleData(three, first);
    buffer.storeSampleData(five, second);
    buffer.beginAccess();
    const auto samples = buffer.samples();
    EXPECT_EQ(std::vector<double>(samples.begin(), samples.end()), five);
    EXPECT_EQ(buffer.timeStamp(), second);
    buffer.endAccess();
}

// The copy carries the sample time, the cycle time and the stamp but starts without samples, so a
// stamp alone does not prove that data is there.
TEST(SampleBufferTest, CopiesTakeTimesButNoSamples)
{
    Orx::CStdVectorSampleBuffer buffer;
    buffer.setSampleTime(0.01);
    buffer.setCycleTime(250);
    const std::vector<double> block{1, 2};
    const auto stamp = std::chrono::system_clock::now();
    buffer.storeSampleData(block, stamp);
    Orx::CStdVectorSampleBuffer copy(buffer);
    EXPECT_EQ(copy.sampleTime_s(), 0.01);
    EXPECT_EQ(copy.cycleTime_ms(), 250);
    EXPECT_EQ(copy.timeStamp(), stamp);
    EXPECT_TRUE(copy.samples().empty());
}

// The flag is set only after storeSampleData returns, so it shows whether the writer got past the
// reader.
TEST(SampleBufferTest, ReaderBetweenBeginAndEndDelaysAWriter)
{
    Orx::CStdVectorSampleBuffer buffer;
    std::atomic<bool> stored{false};
    buffer.beginAccess();
    std::thread writer([&] {
        const std::vector<double> block{4, 2};
        buffer.storeSampleData(block, std::chrono::system_clock::now());
        stored = true;
    });
    // The writer has to stay blocked for the full 100 ms. The checks here must not leave the test
    // early, because destroying a std::thread that was not joined ends the program.
    EXPECT_FALSE(waitFor([&] { return stored.load(); }, std::chrono::milliseconds(100)));
    // The same thread may read the time stamp meanwhile.
    EXPECT_EQ(buffer.timeStamp(), Orx::ISampleBufferInterface::TimePoint{});
    // Access has to end before the join; otherwise the join would wait for a writer that waits for
    // this thread.
    buffer.endAccess();
    EXPECT_TRUE(waitFor([&] { return stored.load(); }));
    writer.join();
    EXPECT_EQ(buffer.samples().size(), 2u);
}

} // namespace
