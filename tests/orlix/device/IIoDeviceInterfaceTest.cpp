/*
 * Checks the two tables a device keeps by channel number, one of event listeners and one of bound
 * channels: how each grows, how an entry is replaced or withdrawn, and what a number beyond the
 * table's end gives. Events go in through emitChannelEvent, for one channel, for all channels or
 * packed into one integer. They come out in a vector of (id, code) pairs that the recording
 * listeners of a test share, so one comparison shows who heard an event and in what order. Channel
 * numbers are checked against the device's channel count, which is independent of the size of
 * either table.
 */
#include "orlix/device/IIoDeviceInterface.h"

#include "orlix/device/IRemoteIoChannel.h"
#include "tests/support/FakeIoDevice.h"
#include "tests/support/LogCapture.h"
#include "zub/EventListener.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the events it hears as (listener id, code).
class CRecordingListener : public Zub::IEventListener
{
public:
    // Keeps a reference to the caller's vector, so the vector must outlive the listener. Several
    // listeners may append to the same one, which is what makes the order of delivery visible.
    CRecordingListener(int id, std::vector<std::pair<int, int>>& heard) : m_id(id), m_heard(heard)
    {
    }
    void deviceEvent(int code) override { m_heard.emplace_back(m_id, code); }

private:
    int m_id;
    std::vector<std::pair<int, int>>& m_heard;
};

// A bare binding without a listener.
class CBoundChannel : public Orx::IRemoteIoChannel
{
public:
    using Orx::IRemoteIoChannel::IRemoteIoChannel;
};

using Heard = std::vector<std::pair<int, int>>;

TEST(IIoDeviceInterfaceTest, NewDeviceHasThirtyTwoEntriesInBothTables)
{
    OrxTest::CFakeIoDevice device("D");
    EXPECT_EQ(device.listenerTableSize(), 32u);
    EXPECT_EQ(device.channelTableSize(), 32u);
}

struct GrowthCase
{
    unsigned short channel;
    std::size_t size;
};

class ListenerTableGrowthTest : public ::testing::TestWithParam<GrowthCase>
{
};

// Each case starts from a fresh device with 32 entries, so the size seen is the result of a single
// growth step.
TEST_P(ListenerTableGrowthTest, GrowsToNextMultipleOfThirtyTwo)
{
    OrxTest::CFakeIoDevice device("D");
    Heard heard;
    CRecordingListener listener(1, heard);
    device.setChannelEventListener(GetParam().channel, &listener);
    EXPECT_EQ(device.listenerTableSize(), GetParam().size);
}

// The listener table grows in blocks of 32. Number 31 is the last that fits in the first block, 32
// needs a second one, and 1000 needs 1001 entries and so 32 blocks, or 1024.
INSTANTIATE_TEST_SUITE_P(Channels, ListenerTableGrowthTest,
                         ::testing::Values(GrowthCase{31, 32}, GrowthCase{32, 64},
                                           GrowthCase{40, 64}, GrowthCase{64, 96},
                                           GrowthCase{1000, 1024}));

class ChannelTableGrowthTest : public ::testing::TestWithParam<GrowthCase>
{
};

TEST_P(ChannelTableGrowthTest, DoublesOrGrowsToTwiceTheNumber)
{
    OrxTest::CFakeIoDevice device("D");
    // Construction alone enters the channel, so no call to the device is needed before the lookup
    // below.
    CBoundChannel channel(&device, GetParam().channel);
    EXPECT_EQ(device.channelTableSize(), GetParam().size);
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(GetParam().channel), &channel);
}

// The table takes the doubled size if the number fits in it, and twice the number otherwise.
// Number 63 still fits in 64 entries; 64 does not, so the size becomes 2 × 64 = 128, and 70
// likewise gives 140.
INSTANTIATE_TEST_SUITE_P(Channels, ChannelTableGrowthTest,
                         ::testing::Values(GrowthCase{20, 32}, GrowthCase{32, 64},
                                           GrowthCase{40, 64}, GrowthCase{63, 64},
                                           GrowthCase{64, 128}, GrowthCase{70, 140}));

TEST(IIoDeviceInterfaceTest, SecondListenerReplacesTheFirst)
{
    OrxTest::CFakeIoDevice device("D");
    Heard heard;
    CRecordingListener first(1, heard), second(2, heard);
    device.setChannelEventListener(2, &first);
    // A channel number has room for one listener: setting another overwrites the first, and a null
    // pointer empties the place again.
    device.setChannelEventListener(2, &second);
    device.emitChannelEvent(2, 1);
    EXPECT_EQ(heard, (Heard{{2, 1}}));
    device.setChannelEventListener(2, nullptr);
    device.emitChannelEvent(2, 1);
    EXPECT_EQ(heard.size(), 1u);
}

TEST(IIoDeviceInterfaceTest, AllChannelsReachesListenersBelowTheChannelCountInOrder)
{
    OrxTest::CFakeIoDevice device("D", 4);
    Heard heard;
    CRecordingListener one(1, heard), three(3, heard), beyond(40, heard);
    // Set in the order 3, 1 on purpose: hearing 1 before 3 shows that the round follows the
    // channel numbers and not the order of registration. The listener at 40 has its place in the
    // grown table, but the round ends at the channel count of 4.
    device.setChannelEventListener(3, &three);
    device.setChannelEventListener(1, &one);
    device.setChannelEventListener(40, &beyond);
    device.emitChannelEvent(Orx::IIoDeviceInterface::ALL_CHANNELS, 1);
    EXPECT_EQ(heard, (Heard{{1, 1}, {3, 1}}));

    OrxTest::CFakeIoDevice empty("E", 0);
    // Channel 0 has a listener here, yet with a channel count of 0 the round has no step at all,
    // so the two earlier records stay the only ones.
    empty.setChannelEventListener(0, &one);
    empty.emitChannelEvent(Orx::IIoDeviceInterface::ALL_CHANNELS, 1);
    EXPECT_EQ(heard.size(), 2u);
}

TEST(IIoDeviceInterfaceTest, AllChannelsAsksTheChannelCountAtEveryStep)
{
    OrxTest::CFakeIoDevice device("D", 4);
    Heard heard;
    CRecordingListener one(1, heard), two(2, heard);
    // The first listener shrinks the device to one channel.
    struct CShrinking : Zub::IEventListener
    {
        OrxTest::CFakeIoDevice* device;
        void deviceEvent(int) override { device->setNoOfChannels(1); }
    } shrinking;
    shrinking.device = &device;
    device.setChannelEventListener(0, &shrinking);
    device.setChannelEventListener(2, &two);
    // Channel 0 hears the event first and lowers the count to 1, so the round ends before channel
    // 1. Had the count been read once at the start, channel 2 would have recorded (2, 7).
    device.emitChannelEvent(Orx::IIoDeviceInterface::ALL_CHANNELS, 7);
    EXPECT_TRUE(heard.empty());
}

TEST(IIoDeviceInterfaceTest, ChannelOutOfRangeIsLoggedAndThrown)
{
    OrxTest::CFakeIoDevice device("D", 4);
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    try {
        // The device has channels 0 to 3. The highest valid number in the message is the channel
        // count minus one.
        device.emitChannelEvent(5, 1);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Channel number 5 out of range (max. channel 3).");
    }
    // The log entry carries the exception type and the same text as what(), and is written once
    // for each throw.
    EXPECT_EQ(exceptions.count("Exception std::out_of_range thrown: Channel number 5 out of "
                               "range (max. channel 3)."),
              1);

    OrxTest::CFakeIoDevice empty("E", 0);
    try {
        // With no channels the highest number is 0 - 1, which has to come out as the signed value
        // -1 and not as a wrapped unsigned one.
        empty.emitChannelEvent(0, 1);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Channel number 0 out of range (max. channel -1).");
    }
}

TEST(IIoDeviceInterfaceTest, ChannelBeyondTheListenerTableIsAChannelWithoutListener)
{
    OrxTest::CFakeIoDevice device("D", 100);
    // Number 90 is valid for 100 channels, but no listener was ever set and the table still has 32
    // entries. The emitter therefore has to compare the number with the table size as well before
    // it indexes.
    EXPECT_NO_THROW(device.emitChannelEvent(90, 1));
}

TEST(IIoDeviceInterfaceTest, PackedFormTakesChannelAndCodeFromTheLowBytes)
{
    OrxTest::CFakeIoDevice device("D", 4);
    Heard heard;
    CRecordingListener two(2, heard);
    device.setChannelEventListener(2, &two);
    // Bits 8 to 15 hold the channel and bits 0 to 7 the code: 0x0203 is code 3 on channel 2, and
    // the low half of 0x7FFF0201 is code 1 on channel 2.
    device.emitChannelEvent(0x0203);
    device.emitChannelEvent(0x7FFF0201); // bits 16-31 are ignored
    EXPECT_EQ(heard, (Heard{{2, 3}, {2, 1}}));
}

TEST(IIoDeviceInterfaceTest, ListenerExceptionReachesTheEmitterAndStopsTheRound)
{
    OrxTest::CFakeIoDevice device("D", 4);
    Heard heard;
    struct CThrowing : Zub::IEventListener
    {
        void deviceEvent(int) override { throw std::runtime_error("listener failed"); }
    } throwing;
    CRecordingListener three(3, heard);
    device.setChannelEventListener(1, &throwing);
    device.setChannelEventListener(3, &three);
    // Channel 1 throws before the round gets to channel 3, and the exception passes through
    // emitChannelEvent to the caller, so nothing is recorded.
    EXPECT_THROW(device.emitChannelEvent(Orx::IIoDeviceInterface::ALL_CHANNELS, 1),
                 std::runtime_error);
    EXPECT_TRUE(heard.empty());
    // The failed delivery does not count as running: withdrawing returns.
    device.withdrawChannelEventListener(1, &throwing);
    // With the entry of channel 1 gone, the same round now gets through to channel 3.
    device.emitChannelEvent(Orx::IIoDeviceInterface::ALL_CHANNELS, 2);
    EXPECT_EQ(heard, (Heard{{3, 2}}));
}

TEST(IIoDeviceInterfaceTest, FindRegisteredChannelBeyondTheTableIsNull)
{
    OrxTest::CFakeIoDevice device("D");
    // Number 1000 lies outside the 32 entries and number 3 is an empty entry inside them; the
    // caller sees null for both.
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(1000), nullptr);
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(3), nullptr);
}

TEST(IIoDeviceInterfaceTest, WithdrawalLeavesANewerEntryAlone)
{
    OrxTest::CFakeIoDevice device("D");
    Heard heard;
    CRecordingListener old(1, heard), newer(2, heard);
    device.setChannelEventListener(0, &newer);
    // Withdrawal names the listener as well as the number, and clears the entry only if it still
    // holds that listener. A late withdrawal by a replaced one thus cannot silence its successor.
    device.withdrawChannelEventListener(0, &old);
    device.emitChannelEvent(0, 1);
    EXPECT_EQ(heard, (Heard{{2, 1}}));

    CBoundChannel first(&device, 3);
    CBoundChannel second(&device, 3);
    // The same rule for channels: the second binding of number 3 has replaced the first, so
    // withdrawing the first finds a foreign entry and leaves it.
    device.withdrawChannel(&first);
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(3), &second);
}

TEST(IIoDeviceInterfaceTest, CopyCopiesBothTables)
{
    OrxTest::CFakeIoDevice device("D");
    Heard heard;
    CRecordingListener listener(1, heard);
    device.setChannelEventListener(50, &listener);
    CBoundChannel channel(&device, 70);

    // The smallest concrete device that can be copied from the interface part of another. Its
    // channel count has to be above 50, or the event sent below would be refused as out of range.
    struct CCopy : Orx::IIoDeviceInterface
    {
        explicit CCopy(const Orx::IIoDeviceInterface& other) : Orx::IIoDeviceInterface(other) {}
        unsigned short getNoOfChannels() const override { return 100; }
        Orx::IDeviceInterface* device() override { return nullptr; }
    } copy(device);
    // Number 50 took the listener table to 64 entries, and 70 took the channel table to 140.
    EXPECT_EQ(copy.listenerTableSize(), 64u);
    EXPECT_EQ(copy.channelTableSize(), 140u);
    // The tables hold pointers, so original and copy refer to the same channel and the same
    // listener.
    EXPECT_EQ(copy.findRegisteredRemoteIoChannel(70), &channel);
    copy.emitChannelEvent(50, 9);
    EXPECT_EQ(heard, (Heard{{1, 9}}));
}

} // namespace
