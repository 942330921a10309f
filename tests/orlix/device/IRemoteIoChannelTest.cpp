/*
 * Follows a channel's binding to its device from construction to destruction. The base constructor
 * enters the channel in the device's table, listenToDevice starts the delivery of events, and
 * withdrawFromDevice ends both before the object is taken apart. The tests cover a construction
 * that fails halfway, two channels on one number, a copy, and a device that goes first. The last
 * ones set delivery against destruction: withdrawal waits for a delivery running on another
 * thread, but not for one that it was itself called from.
 */
#include "orlix/device/IRemoteIoChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/IIoDeviceInterface.h"
#include "tests/support/FakeIoDevice.h"
#include "tests/support/WaitFor.h"
#include "zub/EventListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// A channel as the named channels are built: bound first, listening last,
// withdrawing first thing in its destructor. failAfterBinding makes the
// construction fail between the two, as a taken name does.
class CListeningChannel : public Orx::IRemoteIoChannel, public Zub::IEventListener
{
public:
    CListeningChannel(Orx::IIoDeviceInterface* device, unsigned short channel,
                      bool failAfterBinding = false)
        : Orx::IRemoteIoChannel(device, channel)
    {
        // A throw here means that the destructor below never runs, only those of the bases.
        // Removing the table entry in this case is therefore left to the base class.
        if (failAfterBinding)
            throw std::runtime_error("name taken");
        listenToDevice(this);
    }
    // Has to happen while the object is still whole: once this destructor has finished, the
    // members and the override of deviceEvent are gone, and an event from another thread would
    // meet a half-destroyed channel.
    ~CListeningChannel() override { withdrawFromDevice(); }

    void deviceEvent(int code) override
    {
        lastCode = code;
        ++events;
        // Runs last because the hook may delete this channel, after which no member may be
        // touched.
        if (onEvent)
            onEvent();
    }

    // Atomic because events may be delivered on a thread other than the one that reads the values.
    std::atomic<int> lastCode{0};
    std::atomic<int> events{0};
    std::function<void()> onEvent;
};

TEST(IRemoteIoChannelTest, BindsItselfAndKnowsItsDevice)
{
    OrxTest::CFakeIoDevice device("D");
    CListeningChannel channel(&device, 2);
    EXPECT_EQ(channel.IoInterface(), &device);
    EXPECT_EQ(channel.getChannelNr(), 2);
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(2), &channel);
    device.emitChannelEvent(2, 1);
    EXPECT_EQ(channel.lastCode, 1);
}

TEST(IRemoteIoChannelTest, DefaultChannelIsBoundNowhere)
{
    struct CUnbound : Orx::IRemoteIoChannel
    {
    } unbound;
    EXPECT_EQ(unbound.IoInterface(), nullptr);
    EXPECT_EQ(unbound.getChannelNr(), 0);
}

TEST(IRemoteIoChannelTest, NullDeviceIsRefused)
{
    // The base constructor refuses the null pointer, so listenToDevice is never called.
    EXPECT_THROW(CListeningChannel(nullptr, 1), Orx::CNullPointerException);
}

TEST(IRemoteIoChannelTest, ChannelFailingAfterBindingLeavesNoEntry)
{
    OrxTest::CFakeIoDevice device("D");
    EXPECT_THROW(CListeningChannel(&device, 1, true), std::runtime_error);
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(1), nullptr);
    EXPECT_NO_THROW(device.emitChannelEvent(1, 1));
}

TEST(IRemoteIoChannelTest, DestroyedChannelLeavesNoEntryAndHearsNothing)
{
    OrxTest::CFakeIoDevice device("D");
    {
        CListeningChannel channel(&device, 3);
    }
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(3), nullptr);
    // Under AddressSanitizer a dangling listener would be caught here.
    device.emitChannelEvent(3, 1);
    // The event for one number and the round over all channels are both tried, since either could
    // come upon a leftover listener.
    device.emitChannelEvent(Orx::IIoDeviceInterface::ALL_CHANNELS, 1);
}

TEST(IRemoteIoChannelTest, DestroyingAnOldChannelKeepsTheNewerBindingOfItsNumber)
{
    OrxTest::CFakeIoDevice device("D");
    auto old = std::make_unique<CListeningChannel>(&device, 1);
    CListeningChannel newer(&device, 1);
    // The old channel withdraws from number 1, which by now belongs to the newer one. The lookup
    // and the event check that neither the channel entry nor the listener entry was cleared.
    old.reset();
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(1), &newer);
    device.emitChannelEvent(1, 4);
    EXPECT_EQ(newer.lastCode, 4);
}

TEST(IRemoteIoChannelTest, CopyHoldsNoEntry)
{
    OrxTest::CFakeIoDevice device("D");
    CListeningChannel channel(&device, 1);
    {
        // The copy knows device and number, but the table points to the original. When the copy is
        // destroyed at the end of this block, it must not take the original's entry with it.
        struct CCopy : Orx::IRemoteIoChannel
        {
            explicit CCopy(const Orx::IRemoteIoChannel& other) : Orx::IRemoteIoChannel(other) {}
        } copy(channel);
        EXPECT_EQ(copy.IoInterface(), &device);
        EXPECT_EQ(copy.getChannelNr(), 1);
    }
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(1), &channel);
    device.emitChannelEvent(1, 2);
    EXPECT_EQ(channel.lastCode, 2);
}

TEST(IRemoteIoChannelTest, ChannelOutlivingItsDeviceForgetsIt)
{
    auto device = std::make_unique<OrxTest::CFakeIoDevice>("D");
    CListeningChannel channel(device.get(), 1);
    // The device has to clear the pointer in its channels as it goes, or the channel's own
    // withdrawal at the end of the test would use a destroyed device.
    device.reset();
    EXPECT_EQ(channel.IoInterface(), nullptr);
}

TEST(IRemoteIoChannelTest, ChannelMayDestroyItselfFromItsOwnEvent)
{
    OrxTest::CFakeIoDevice device("D");
    auto* channel = new CListeningChannel(&device, 1);
    // Here withdrawFromDevice runs inside the delivery that it would otherwise wait for. It has to
    // recognise its own thread, or it would wait for itself forever.
    channel->onEvent = [channel] { delete channel; };
    device.emitChannelEvent(1, 1);
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(1), nullptr);
}

TEST(IRemoteIoChannelTest, DestructionWaitsForADeliveryOnAnotherThread)
{
    OrxTest::CFakeIoDevice device("D");
    auto channel = std::make_unique<CListeningChannel>(&device, 1);
    std::atomic<bool> inDelivery{false}, release{false}, destroyed{false};
    channel->onEvent = [&] {
        // Tells the test that the delivery is under way, then holds it open until released. The
        // limit of 30 seconds keeps a failing run from hanging.
        inDelivery = true;
        OrxTest::waitFor([&] { return release.load(); }, std::chrono::seconds(30));
    };
    std::thread emitter([&] { device.emitChannelEvent(1, 1); });
    // Destruction may start only once the delivery is running; otherwise the withdrawal could win
    // the race and there would be nothing to wait for.
    ASSERT_TRUE(OrxTest::waitFor([&] { return inDelivery.load(); }));

    std::thread destroyer([&] {
        channel.reset();
        destroyed = true;
    });
    // While the delivery runs, the channel must stay alive.
    EXPECT_FALSE(OrxTest::waitFor([&] { return destroyed.load(); },
                                  std::chrono::milliseconds(100)));
    release = true;
    EXPECT_TRUE(OrxTest::waitFor([&] { return destroyed.load(); }));
    emitter.join();
    destroyer.join();
    EXPECT_EQ(device.findRegisteredRemoteIoChannel(1), nullptr);
}

TEST(IRemoteIoChannelTest, EventsFromAnotherThreadWhileChannelsComeAndGo)
{
    OrxTest::CFakeIoDevice device("D", 4);
    std::atomic<bool> stop{false};
    std::thread emitter([&] {
        while (!stop)
            device.emitChannelEvent(Orx::IIoDeviceInterface::ALL_CHANNELS, 1);
    });
    for (int i = 0; i < 500; ++i) {
        // Each pass binds and destroys one channel, going round the numbers 0 to 3, so each number
        // comes and goes 125 times while the emitter keeps sending.
        CListeningChannel channel(&device, static_cast<unsigned short>(i % 4));
    }
    stop = true;
    emitter.join();
    for (unsigned short n = 0; n < 4; ++n)
        EXPECT_EQ(device.findRegisteredRemoteIoChannel(n), nullptr);
}

} // namespace
