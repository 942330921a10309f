/*
 * Checks the I/O channel base class: its name and properties, its set of event listeners and the
 * signal it emits on destruction. Listeners write into a shared vector or count their calls, so
 * the tests can compare who was called and in what order. Two tests cover removal that waits for a
 * running call, one with separate emitting and removing threads and one from inside the listener.
 * The last two let a channel go out of scope and check what its destruction slots saw and how a
 * failing slot is handled.
 */
#include "orlix/core/IIoChannelInterface.h"

#include "tests/orlix/core/InterfaceFakes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include "tests/support/WaitFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace IoChannelInterfaceTests {

using OrxTest::Iface::CFakeChannel;
using OrxTest::Iface::CRecordingListener;

TEST(IoChannelInterfaceTest, NameAndProperties)
{
    CFakeChannel unnamed;
    EXPECT_EQ("", unnamed.getName());

    CFakeChannel channel("AIn1");
    EXPECT_EQ("AIn1", channel.getName());
    EXPECT_TRUE(channel.properties().empty());

    boost::property_tree::ptree first;
    first.put("Gain", "2");
    first.put("Offset", "1");
    channel.setProperties(first);
    boost::property_tree::ptree second;
    second.put("Gain", "3");
    channel.setProperties(second);
    // Changes the caller's tree after the hand-over; a channel that kept a reference would now
    // report "4".
    second.put("Gain", "4");

    // The whole tree is replaced by a copy; later changes stay with the caller.
    EXPECT_EQ("3", channel.properties().get<std::string>("Gain"));
    // Offset was only in the first tree, so its absence shows that the second one replaced it and
    // was not merged in.
    EXPECT_FALSE(channel.properties().get_optional<std::string>("Offset"));
    channel.connectToDevice();
}

TEST(IoChannelInterfaceTest, ListenersAreASet)
{
    std::vector<std::string> calls;
    CRecordingListener a("A", &calls);
    CFakeChannel channel("DIn1");

    channel.addEventListener(&a);
    channel.addEventListener(&a);
    // A null listener must be ignored on adding, otherwise the next emission would call through
    // it.
    channel.addEventListener(nullptr);
    channel.emitEvent(2);
    // Added twice but called once.
    EXPECT_EQ((std::vector<std::string>{"A:2"}), calls);

    channel.removeEventListener(&a);
    // Removing a listener that is no longer registered must do no harm.
    channel.removeEventListener(&a);
    calls.clear();
    channel.emitEvent(3);
    EXPECT_TRUE(calls.empty());
}

TEST(IoChannelInterfaceTest, ListenersAreCalledOnceInAddressOrder)
{
    std::vector<std::string> calls;
    // Elements of one array lie at ascending addresses.
    std::vector<CRecordingListener> listeners;
    for (int i = 0; i < 5; ++i)
        listeners.emplace_back("L" + std::to_string(i), &calls);
    CFakeChannel channel("DIn1");
    // Added from L4 down to L0, so calling in order of registration would give the reverse result
    // and fail. The addresses are taken only after the vector has stopped growing, because growth
    // can move its elements.
    for (int i = 4; i >= 0; --i)
        channel.addEventListener(&listeners[i]);
    channel.emitEvent(7);
    EXPECT_EQ((std::vector<std::string>{"L0:7", "L1:7", "L2:7", "L3:7", "L4:7"}), calls);
}

using CRemovingListener = OrxTest::Iface::CRemovingListener<CFakeChannel>;

TEST(IoChannelInterfaceTest, ListenerRemovedDuringAnEmissionIsNotCalled)
{
    std::vector<std::string> calls;
    CFakeChannel channel("DIn1");
    // Members of a struct lie at ascending addresses in declaration order, so remover is called
    // before later.
    struct
    {
        CRemovingListener remover;
        CRecordingListener later;
    } at{{&channel, &calls}, {"L", &calls}};
    at.remover.toRemove = {&at.remover, &at.later};
    ASSERT_LT(static_cast<void*>(&at.remover), static_cast<void*>(&at.later));
    // Registered first on purpose: if registration order counted, "L:1" would be recorded before
    // the removal.
    channel.addEventListener(&at.later);
    channel.addEventListener(&at.remover);

    channel.emitEvent(1);
    channel.emitEvent(2);
    // Event 1 reaches remover, which records "R:1" and removes both. later is then skipped within
    // the same emission, and event 2 finds no listener.
    EXPECT_EQ((std::vector<std::string>{"R:1"}), calls);
}

namespace {

// Stays inside deviceEvent until released, so a test can remove it while a
// call of it is under way on another thread.
class CBlockingListener : public Zub::IEventListener
{
public:
    void deviceEvent(int) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_inside = true;
        m_changed.notify_all();
        // Waiting gives up the mutex, so waitUntilInside, release and calls can take it while this
        // call is blocked.
        m_changed.wait(lock, [this] { return m_released; });
        m_inside = false;
        // Counted only after the release, so a count of 1 means the call has run to its end.
        ++m_calls;
    }
    bool waitUntilInside()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The time limit turns a call that does not arrive into a false result instead of a
        // hanging test.
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_inside; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stays set, so a later call passes straight through and a release that comes before the
        // wait is not lost.
        m_released = true;
        m_changed.notify_all();
    }
    int calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_released = false;
    int m_calls = 0;
};

} // namespace

TEST(IoChannelInterfaceTest, RemovalAndWaitReturnsOnceTheRunningCallHasEnded)
{
    CFakeChannel channel("AIn1");
    CBlockingListener listener;
    channel.addEventListener(&listener);
    // Needs its own thread because the emission blocks inside the listener until release.
    std::thread emitter([&] { channel.emitEvent(1); });
    // Without this the removal could run before the emission starts, and there would be no running
    // call to wait for.
    ASSERT_TRUE(listener.waitUntilInside());

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        channel.removeEventListenerAndWait(&listener);
        removed = true;
    });
    // The plain removal would return here; this one waits for the call.
    EXPECT_FALSE(OrxTest::waitFor([&] { return removed.load(); }, std::chrono::milliseconds(100)));
    // Released only after the 100 ms check. The call can then end, which lets the removal return;
    // joining either thread before this would hang.
    listener.release();
    remover.join();
    emitter.join();
    EXPECT_TRUE(removed);
    EXPECT_EQ(1, listener.calls());
    // The listener is gone, so the count stays at 1.
    channel.emitEvent(2);
    EXPECT_EQ(1, listener.calls());
}

TEST(IoChannelInterfaceTest, RemovalAndWaitFromWithinTheListenerDoesNotWaitForItself)
{
    CFakeChannel channel("AIn1");
    struct CSelfRemover : Zub::IEventListener
    {
        CFakeChannel* channel = nullptr;
        int calls = 0;
        void deviceEvent(int) override
        {
            ++calls;
            // Runs on the thread that is emitting. Waiting here for the running call to end would
            // mean waiting for itself, a deadlock.
            channel->removeEventListenerAndWait(this);
        }
    } remover;
    remover.channel = &channel;
    channel.addEventListener(&remover);
    channel.emitEvent(1);
    channel.emitEvent(2);
    EXPECT_EQ(1, remover.calls);
}

TEST(IoChannelInterfaceTest, DestroyedIsEmittedWhileTheChannelExists)
{
    std::string nameSeen;
    int emitted = 0;
    {
        auto channel = std::make_unique<CFakeChannel>("AOut1");
        CFakeChannel* raw = channel.get();
        channel->destroyed().connect([&]() {
            ++emitted;
            // Reads the name in the middle of destruction, so the signal has to fire while the
            // channel's name still exists.
            nameSeen = raw->getName();
        });
    }
    EXPECT_EQ(1, emitted);
    EXPECT_EQ("AOut1", nameSeen);
}

TEST(IoChannelInterfaceTest, FailingDestroyedSlotIsLoggedNotThrown)
{
    // Outlives the channel below, whose destruction writes the record.
    OrxTest::CLogCapture log("CfgLogger");
    bool laterSlotRan = false;
    {
        CFakeChannel channel("AOut2");
        // An exception that left the destructor would end the program, so the channel has to catch
        // it and log it.
        channel.destroyed().connect([]() { throw std::runtime_error("slot failed"); });
        channel.destroyed().connect([&]() { laterSlotRan = true; });
    }
    EXPECT_EQ(1, log.count("Destruction handler of I/O channel AOut2 failed: slot failed"));
    // The exception ends the emission: slots connected after the failing one do not run.
    EXPECT_FALSE(laterSlotRan);
}

} // namespace IoChannelInterfaceTests
