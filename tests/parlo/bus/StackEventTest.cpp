/*
 * Checks how the bus hands out its events. A posted event goes to the listener on the thread "CAN
 * Event" or, when no listener is set, into a queue that the application reads. Frames for
 * asynchronous handling travel over the same thread to the handler named with them and do not
 * enter that queue. The later tests cover the ends of lifetimes: taking a receiver off waits for
 * the delivery inside it, except when the receiver does so itself, and must not lock up when the
 * caller holds a lock of the bus. Gates hold a delivery in place, so that these overlaps happen on
 * purpose.
 */
#include "parlo/bus/StackEvent.h"

#include "parlo/bus/CANopenBus.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/ParloFakes.h"
#include "tests/support/DeadlockWatchdog.h"
#include "tests/support/Gate.h"
#include "tests/support/WaitFor.h"
#include "zub/Guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

using ParloTest::CFakeController;
using ParloTest::CRecordingEventListener;

// A bus whose protected posting step tests can reach.
class CTestBus : public Zub::CCANopenBus
{
public:
    using CCANopenBus::notifyStackEvent;
};

// Notes which frames arrived and on which thread. Tests poll count(), which takes the mutex; ids
// and thread are read directly only after the bus is closed and its event thread has ended.
class CAsyncRecorder : public Zub::IAsyncEventHandler
{
public:
    void handleAsyncEvent(const Zub::CStackEventData& event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ids.push_back(event.Msg.getID());
        thread = std::this_thread::get_id();
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return ids.size();
    }
    std::vector<unsigned int> ids;
    std::thread::id thread;

private:
    std::mutex m_mutex;
};

class StackEventTest : public ::testing::Test
{
protected:
    void SetUp() override { bus.setController(&controller); }
    // Also runs when an ASSERT has left the test early, so the bus threads end before the fixture
    // goes.
    void TearDown() override { bus.close(); }

    // Declared before bus, so it is destroyed after the bus that was given its address.
    CFakeController controller;
    CTestBus bus;
};

TEST(StackEventDataTest, DefaultRecord)
{
    const Zub::CStackEventData event;
    EXPECT_EQ(0u, event.Data1);
    EXPECT_EQ(0u, event.Data2);
    EXPECT_EQ(0u, event.Msg.getID());
    EXPECT_EQ(0, event.Msg.getDataLen());
    // The default kind is the asynchronous one, so whoever posts another kind has to set
    // EventType.
    EXPECT_EQ(Zub::STACK_EVENT_ASYNC, event.EventType);
}

TEST_F(StackEventTest, EventsWhileNotConnectedAreDropped)
{
    ParloTest::CDiagCapture log;
    // Without a connection the event is neither queued nor logged, and the caller gets no sign of
    // it.
    bus.notifyGuardEvent(3, Zub::HEARTBEAT_ERR_OCCURED);
    Zub::CStackEventData event;
    EXPECT_FALSE(bus.readStackEventQueue(event));
    EXPECT_TRUE(log.records().empty());
}

TEST_F(StackEventTest, GuardEventReachesTheListenerOnTheEventThread)
{
    ParloTest::CDiagCapture log;
    CRecordingEventListener listener;
    bus.setStackEventListener(&listener);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.notifyGuardEvent(5, Zub::HEARTBEAT_ERR_OCCURED);
    ASSERT_TRUE(OrxTest::waitFor([&] { return listener.count() == 1; }));
    const Zub::CStackEventData event = listener.events()[0];
    EXPECT_EQ(Zub::STACK_EVENT_GUARD, event.EventType);
    EXPECT_EQ(5u, event.Data1);
    // HEARTBEAT_ERR_OCCURED is handed over as its number, 2, with the node id beside it in Data1.
    EXPECT_EQ(2u, event.Data2);
    // The listener must not run on the thread that posted the event.
    EXPECT_NE(std::this_thread::get_id(), listener.threads()[0]);
    EXPECT_EQ(1, log.count("notifyStackEvent() called - EventType: GUARD, NodeId: 5, GuardEventId: 2"));
    // The line before is written by the posting call and can be checked at once. This one is
    // waited for, as it may appear only after the listener was counted.
    EXPECT_TRUE(OrxTest::waitFor([&] { return log.count("STACK_EVENT_GUARD Data1 5 Data2 2") == 1; }));
    Zub::CStackEventData polled;
    // An event that went to the listener is not offered to the application a second time.
    EXPECT_FALSE(bus.readStackEventQueue(polled));
}

TEST_F(StackEventTest, WithoutListenerEventsWaitInTheApplicationQueue)
{
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.notifyGuardEvent(7, Zub::NODESTATE_CHANGED);
    bus.notifyErrEvent(-5);
    bus.notifyDllEvent(0x1234);
    Zub::CStackEventData event;
    // Read without waiting: with no listener set, each notify call must have queued its event
    // before it returned.
    ASSERT_TRUE(bus.readStackEventQueue(event));
    EXPECT_EQ(Zub::STACK_EVENT_GUARD, event.EventType);
    EXPECT_EQ(7u, event.Data1);
    EXPECT_EQ(5u, event.Data2);
    ASSERT_TRUE(bus.readStackEventQueue(event));
    EXPECT_EQ(Zub::STACK_EVENT_ERR, event.EventType);
    // Data1 is unsigned with 32 bits, so -5 arrives as 2^32 - 5 = 0xFFFFFFFB.
    EXPECT_EQ(0xFFFFFFFBu, event.Data1);
    EXPECT_EQ(0u, event.Data2);
    ASSERT_TRUE(bus.readStackEventQueue(event));
    EXPECT_EQ(Zub::STACK_EVENT_DLL, event.EventType);
    EXPECT_EQ(0x1234u, event.Data1);
    EXPECT_FALSE(bus.readStackEventQueue(event));
}

TEST_F(StackEventTest, The1025thUnreadEventIsDroppedAndTheRestSurviveReconnect)
{
    ParloTest::CDiagCapture log;
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    // One event more than the queue holds. The two remainders make neighbours differ, so a loss or
    // swap in the middle would show: event 130, for example, carries node 2 and code 4.
    for (unsigned int i = 0; i < 1025; ++i)
        bus.notifyGuardEvent(static_cast<unsigned char>(i % 128), static_cast<Zub::eGuardEvent>(i % 6));
    EXPECT_EQ(1, log.count("Stack event queue full - event lost"));
    // The INFO line is written for the lost one too.
    EXPECT_EQ(1025, log.countContaining("notifyStackEvent() called - EventType: GUARD"));
    // Closing and connecting again must leave the unread events in the application queue.
    bus.close();
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    Zub::CStackEventData event;
    for (unsigned int i = 0; i < 1024; ++i) {
        ASSERT_TRUE(bus.readStackEventQueue(event)) << i;
        EXPECT_EQ(i % 128, event.Data1);
        EXPECT_EQ(i % 6, event.Data2);
    }
    // The queue refuses the newest event and keeps the oldest: the lost one is number 1024, which
    // would have carried node 0 and code 4.
    EXPECT_FALSE(bus.readStackEventQueue(event));
}

TEST_F(StackEventTest, BootupIsAnNmtEventOnlyWhileReportingIsOnAndEachConnectSwitchesItOff)
{
    ParloTest::CDiagCapture log;
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    EXPECT_FALSE(bus.isBootupReporting());
    // Reporting is still off, so this boot-up leaves neither an event nor a log line. The first
    // event read below is therefore the one of node 5.
    bus.notifyBootup(4);
    bus.setBootupReporting(true);
    EXPECT_TRUE(bus.isBootupReporting());
    bus.notifyBootup(5);
    Zub::CStackEventData event;
    ASSERT_TRUE(bus.readStackEventQueue(event));
    EXPECT_EQ(Zub::STACK_EVENT_NMT, event.EventType);
    EXPECT_EQ(5u, event.Data1);
    EXPECT_EQ(Zub::NMT_EVENT_INITIALISING, event.Data2);
    EXPECT_EQ(0, event.Msg.getDataLen());
    EXPECT_FALSE(bus.readStackEventQueue(event));
    EXPECT_EQ(1, log.count("notifyStackEvent() called - EventType: NMT, Data1: 5, Data2: 0"));
    EXPECT_EQ(0, log.countContaining("EventType: NMT, Data1: 4"));

    // Switched on in one connection, off again in the next.
    bus.close();
    // Connecting sets reporting back to off; an application that wants it has to switch it on
    // after every connect.
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    EXPECT_FALSE(bus.isBootupReporting());
    bus.notifyBootup(6);
    EXPECT_FALSE(bus.readStackEventQueue(event));
}

TEST_F(StackEventTest, AsyncMessagesGoToTheirHandlerAndNeverToTheQueue)
{
    CAsyncRecorder handler;
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.processRxCANMsgAsynchronously(&handler, Zub::CCANMsg(0x85, 8));
    bus.processRxCANMsgAsynchronously(&handler, Zub::CCANMsg(0x86, 8));
    ASSERT_TRUE(OrxTest::waitFor([&] { return handler.count() == 2; }));
    // Ends the event thread, so the recorder's fields can be read without its mutex.
    bus.close();
    EXPECT_EQ((std::vector<unsigned int>{0x85, 0x86}), handler.ids);
    EXPECT_NE(std::this_thread::get_id(), handler.thread);
    Zub::CStackEventData event;
    // No stack-event listener is set here, yet the frames must not fall back to the application
    // queue.
    EXPECT_FALSE(bus.readStackEventQueue(event));
}

TEST_F(StackEventTest, NullAsyncHandlerIsRefused)
{
    ParloTest::CDiagCapture log;
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.processRxCANMsgAsynchronously(nullptr, Zub::CCANMsg(0x85, 8));
    EXPECT_EQ(1, log.count("Assertion failed: pHandler"));
}

TEST_F(StackEventTest, UnknownKindIsLoggedAndNotDelivered)
{
    ParloTest::CDiagCapture log;
    CRecordingEventListener listener;
    bus.setStackEventListener(&listener);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    Zub::CStackEventData odd;
    // 9 is none of the known kinds. The bus's own notify calls choose the kind themselves, so the
    // record is posted through the step that CTestBus opens up.
    odd.EventType = 9;
    bus.notifyStackEvent(odd);
    bus.notifyErrEvent(-1); // delivered after it, in order
    // Events keep their order, so once this one has arrived the unknown one has been dealt with. A
    // count of exactly 1 shows that it was not delivered.
    ASSERT_TRUE(OrxTest::waitFor([&] { return listener.count() == 1; }));
    EXPECT_EQ(1, log.count("Unknown stack event 9"));
    EXPECT_EQ(Zub::STACK_EVENT_ERR, listener.events()[0].EventType);
}

TEST_F(StackEventTest, EventsInTheEventThreadQueueAreGoneAfterClose)
{
    // Blocks the event thread on its first event, so later ones stay queued.
    class CBlockingListener : public Zub::IStackEventListener
    {
    public:
        void handleStackEvent(const Zub::CStackEventData& event) override
        {
            {
                // The code is stored before the wait below, so the test can see that a delivery
                // has begun while the thread is still held.
                std::lock_guard<std::mutex> lock(mutex);
                codes.push_back(static_cast<int>(event.Data1));
            }
            while (!release)
                std::this_thread::yield();
        }
        std::vector<int> delivered()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return codes;
        }
        std::mutex mutex;
        std::vector<int> codes;
        std::atomic<bool> release{false};
    } blocking;
    bus.setStackEventListener(&blocking);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.notifyErrEvent(-1);
    // Once -1 is inside the listener the event thread is busy, and the next two events have to
    // wait behind it.
    ASSERT_TRUE(OrxTest::waitFor([&] { return blocking.delivered().size() == 1; }));
    bus.notifyErrEvent(-2);
    bus.notifyErrEvent(-3);
    // From here the event thread races with close(): it may still deliver -2 and -3 or leave them.
    // The test accepts either, so the count taken after closing can be 1, 2 or 3.
    blocking.release = true;
    bus.close();
    const std::size_t beforeReconnect = blocking.delivered().size();
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.notifyErrEvent(-4);
    // One more than before means that -4 alone was delivered in the new connection.
    ASSERT_TRUE(OrxTest::waitFor([&] { return blocking.delivered().size() == beforeReconnect + 1; }));
    bus.close();
    // Whatever the old thread had not delivered by close never shows up.
    const std::vector<int> codes = blocking.delivered();
    // Compares only what came after the reconnect. If just -1 had been delivered before, codes is
    // {-1, -4} and the part compared is {-4}.
    EXPECT_EQ(std::vector<int>{-4}, std::vector<int>(codes.begin() + beforeReconnect, codes.end()));
}

// Takes a receiver off on another thread while its delivery is held at
// gate: the taking off must not return before the gate opens and the
// delivery has left the receiver.
void expectTakingOffWaitsForTheHeldDelivery(OrxTest::CGate& gate, std::atomic<bool>& removed,
                                            const std::atomic<bool>& removedWhenLeft,
                                            const std::function<void()>& takeOff)
{
    // Tells that the remover is running. Without it, a thread that had not started yet would look
    // like a call that waits.
    std::atomic<bool> removing{false};
    std::thread remover([&] {
        removing = true;
        takeOff();
        removed = true;
    });
    // The remover is joined in every case, also when it never started.
    const bool started = OrxTest::waitFor([&] { return removing.load(); });
    EXPECT_TRUE(started);
    if (started) {
        // A call that does not wait would return in this time.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(removed.load());
    }
    // Opened whatever the checks above found, because the remover may be waiting for the held
    // delivery and join() would then not return.
    gate.open();
    remover.join();
    // The receiver copied the flag as its last step. True would mean that the taking off had
    // returned while the delivery was still inside.
    EXPECT_FALSE(removedWhenLeft.load());
}

// Holds "CAN Event" inside its first frame until the test opens the gate,
// and writes down whether its remover had returned when it left.
class CHeldHandler : public Zub::IAsyncEventHandler
{
public:
    void handleAsyncEvent(const Zub::CStackEventData& event) override
    {
        // fetch_add returns the count from before, so only the first frame stops at the gate.
        // Later frames would run through and be counted, which is how a frame that should have
        // been dropped shows up.
        if (calls.fetch_add(1) == 0)
            gate.pass();
        lastId = event.Msg.getID();
        removedWhenLeft = removed.load();
    }
    OrxTest::CGate gate;
    std::atomic<int> calls{0};
    std::atomic<unsigned int> lastId{0};
    std::atomic<bool> removed{false};
    std::atomic<bool> removedWhenLeft{false};
};

// A handler that goes drops what was queued for it and waits for the
// delivery to it in progress; the frames of other handlers stay.
TEST_F(StackEventTest, RemovingAHandlerDropsItsFramesAndWaitsForItsDelivery)
{
    CHeldHandler held;
    CAsyncRecorder other;
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.processRxCANMsgAsynchronously(&held, Zub::CCANMsg(0x81, 8));
    // Waits until 0x81 is inside the handler, so that the next frames are sure to stay queued.
    ASSERT_TRUE(held.gate.waitForArrivals());
    // The frames of the two handlers alternate, so the removal has to pick out 0x82 and 0x83 and
    // keep 0x181 and 0x182 in their order.
    bus.processRxCANMsgAsynchronously(&held, Zub::CCANMsg(0x82, 8));
    bus.processRxCANMsgAsynchronously(&other, Zub::CCANMsg(0x181, 8));
    bus.processRxCANMsgAsynchronously(&held, Zub::CCANMsg(0x83, 8));
    bus.processRxCANMsgAsynchronously(&other, Zub::CCANMsg(0x182, 8));

    expectTakingOffWaitsForTheHeldDelivery(held.gate, held.removed, held.removedWhenLeft,
                                           [&] { bus.removeAsyncEvents(&held); });
    // Both frames of the other handler stood behind 0x82, and the last one behind 0x83. Their
    // arrival shows that the thread has passed those places, so a call count of 1 means the two
    // were dropped.
    ASSERT_TRUE(OrxTest::waitFor([&] { return other.count() == 2; }));
    bus.close();
    EXPECT_EQ(1, held.calls.load());
    EXPECT_EQ(0x81u, held.lastId.load());
    EXPECT_EQ((std::vector<unsigned int>{0x181, 0x182}), other.ids);
}

// "CAN Event" removing the handler it is inside returns at once.
TEST_F(StackEventTest, AHandlerMayRemoveItselfWhileHandlingAFrame)
{
    struct CSelfRemoving : Zub::IAsyncEventHandler
    {
        explicit CSelfRemoving(Zub::CCANopenBus& bus) : bus(bus) {}
        void handleAsyncEvent(const Zub::CStackEventData&) override
        {
            ++calls;
            // Holds the first frame until 0x82 is queued, so that the removal has something to
            // drop.
            gate.pass();
            // Removal normally waits for the delivery in progress. Here that delivery is the
            // caller itself, so waiting would not end.
            bus.removeAsyncEvents(this);
        }
        Zub::CCANopenBus& bus;
        OrxTest::CGate gate;
        std::atomic<int> calls{0};
    } handler(bus);
    CAsyncRecorder marker;
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.processRxCANMsgAsynchronously(&handler, Zub::CCANMsg(0x81, 8));
    ASSERT_TRUE(handler.gate.waitForArrivals());
    bus.processRxCANMsgAsynchronously(&handler, Zub::CCANMsg(0x82, 8));
    // Queued last as a marker: when it arrives, the place of 0x82 has been passed.
    bus.processRxCANMsgAsynchronously(&marker, Zub::CCANMsg(0x181, 8));
    handler.gate.open();
    ASSERT_TRUE(OrxTest::waitFor([&] { return marker.count() == 1; }));
    bus.close();
    EXPECT_EQ(1, handler.calls.load());
}

// Closing the bus from a handler on "CAN Event" cannot wait for that thread:
// the bus closes, the thread ends after the handler, and the bus connects
// again.
TEST_F(StackEventTest, CloseFromAStackEventHandlerDoesNotWaitForItself)
{
    struct CClosingHandler : Zub::IAsyncEventHandler
    {
        explicit CClosingHandler(Zub::CCANopenBus& bus) : bus(bus) {}
        // Hands the result of close() to the test thread. A promise can be set only once, so
        // exactly one frame may be posted to this handler.
        void handleAsyncEvent(const Zub::CStackEventData&) override { result.set_value(bus.close()); }
        Zub::CCANopenBus& bus;
        std::promise<int> result;
    } closing(bus);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    std::future<int> result = closing.result.get_future();
    bus.processRxCANMsgAsynchronously(&closing, Zub::CCANMsg(0x81, 8));
    // A close() that waited for its own thread would show here as a time-out.
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
    // Tells the caller that the bus is closed while the event thread has yet to end.
    EXPECT_EQ(Zub::CCANopenBus::CLOSE_PENDING, result.get());
    EXPECT_FALSE(bus.isConnected());
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(controller.calls.empty());
    EXPECT_EQ("close", controller.calls.back());

    CAsyncRecorder handler;
    // A new connection must get a working event thread, even if the old one has only just left the
    // handler.
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.processRxCANMsgAsynchronously(&handler, Zub::CCANMsg(0x85, 8));
    EXPECT_TRUE(OrxTest::waitFor([&] { return handler.count() == 1; }));
}

// A listener taken off while "CAN Event" is inside it may go as soon as the
// call returns: the call waits for the delivery in progress.
TEST_F(StackEventTest, TakingTheListenerOffWaitsForItsDelivery)
{
    struct CHeldListener : Zub::IStackEventListener
    {
        void handleStackEvent(const Zub::CStackEventData&) override
        {
            gate.pass();
            // Copied as the last step of the delivery; it must still be false, as the call that
            // takes the listener off may return only after this.
            removedWhenLeft = removed.load();
        }
        OrxTest::CGate gate;
        std::atomic<bool> removed{false};
        std::atomic<bool> removedWhenLeft{false};
    } held;
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.setStackEventListener(&held);
    bus.notifyErrEvent(-1);
    // The taking off has to start while the event thread is inside the listener, otherwise there
    // would be nothing to wait for.
    ASSERT_TRUE(held.gate.waitForArrivals());

    expectTakingOffWaitsForTheHeldDelivery(held.gate, held.removed, held.removedWhenLeft,
                                           [&] { bus.setStackEventListener(nullptr); });
    bus.close();
}

// A listener may take itself off from inside its own delivery.
TEST_F(StackEventTest, AListenerMayTakeItselfOffWhileHandlingAnEvent)
{
    struct CSelfRemoving : Zub::IStackEventListener
    {
        explicit CSelfRemoving(Zub::CCANopenBus& bus) : bus(bus) {}
        void handleStackEvent(const Zub::CStackEventData&) override
        {
            // Done before the call is counted: when the test sees the count, the listener is
            // already off, and the next event can only go to the application queue.
            bus.setStackEventListener(nullptr);
            ++calls;
        }
        Zub::CCANopenBus& bus;
        std::atomic<int> calls{0};
    } listener(bus);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.setStackEventListener(&listener);
    bus.notifyErrEvent(-1);
    ASSERT_TRUE(OrxTest::waitFor([&] { return listener.calls.load() == 1; }));
    bus.notifyErrEvent(-2);
    Zub::CStackEventData event;
    ASSERT_TRUE(OrxTest::waitFor([&] { return bus.readStackEventQueue(event); }));
    // The event posted after the listener had gone, as an unsigned number: 2^32 - 2.
    EXPECT_EQ(static_cast<std::uint32_t>(-2), event.Data1);
    bus.close();
    EXPECT_EQ(1, listener.calls.load());
}

// Who takes the listener off while holding a lock of the bus, and what the
// delivery in progress then needs: the bus mutex, "CAN Dispatch" itself
// (close() waits for it), or the send callback's lock (a frame written).
enum eTakeOffCaller {
    FROM_A_FRAME_LISTENER,
    FROM_A_THREAD_HOLDING_THE_BUS_MUTEX,
    FROM_THE_RECEIVE_CALLBACK,
    FROM_THE_SEND_CALLBACK
};

// Names the test after its parameter. The table is indexed by the enum value, so its order must
// follow eTakeOffCaller, and a new caller needs an entry here too.
std::string takeOffCallerName(const ::testing::TestParamInfo<eTakeOffCaller>& info)
{
    static const char* const names[] = {"FromAFrameListener", "FromAThreadHoldingTheBusMutex",
                                        "FromTheReceiveCallback", "FromTheSendCallback"};
    return names[info.param];
}

// StackEventTest already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StackEventTakeOffUnderABusLock : public StackEventTest, public ::testing::WithParamInterface<eTakeOffCaller>
{
};

// A frame listener that runs a function for each frame, on "CAN Dispatch".
class CCallingFrameListener : public Zub::CCANListener
{
public:
    CCallingFrameListener(unsigned int canId, std::function<void()> call)
        : CCANListener(canId, PDO), m_call(std::move(call))
    {
    }
    // Takes itself off if it is still registered, so the bus keeps no pointer to it. getBus() is
    // null for one that was not added, as happens in three of the four cases.
    ~CCallingFrameListener() override
    {
        if (Zub::CCANopenBus* bus = getBus())
            bus->removeListener(*this);
    }
    void processRxMsg(const Zub::CCANMsg&) override { m_call(); }

private:
    std::function<void()> m_call;
};

// The receive and send callbacks of a bus, running a function for each
// frame with the given identifier; set off again when it goes.
class CCallingFrameCallbacks
{
public:
    CCallingFrameCallbacks(Zub::CCANopenBus& bus, unsigned int canId, std::function<void()> call)
        : m_bus(bus), m_canId(canId), m_call(std::move(call))
    {
        // Done in the body, after all members are set: frames may reach onFrame as soon as a
        // callback is in place.
        m_bus.setCANRxCallback(Zub::CCANopenBus::MsgCallback(this, &CCallingFrameCallbacks::onFrame));
        m_bus.setCANTxCallback(Zub::CCANopenBus::MsgCallback(this, &CCallingFrameCallbacks::onFrame));
    }
    ~CCallingFrameCallbacks()
    {
        // Empty callbacks replace the ones that point to this object, so the bus must outlive it.
        m_bus.setCANRxCallback(Zub::CCANopenBus::MsgCallback());
        m_bus.setCANTxCallback(Zub::CCANopenBus::MsgCallback());
    }
    void onFrame(const Zub::CCANMsg& frame)
    {
        // The identifier check keeps other frames from running the function again. In the send
        // case the held listener writes 0x182, which passes through this callback too, while only
        // 0x181 may start the taking off.
        if (frame.getID() == m_canId)
            m_call();
    }

private:
    Zub::CCANopenBus& m_bus;
    const unsigned int m_canId;
    std::function<void()> m_call;
};

// The listener is taken off under a lock of the bus while "CAN Event" is
// inside it, and its handler then needs what the caller holds: both calls
// return.
TEST_P(StackEventTakeOffUnderABusLock, NeitherTheCallNorTheDeliveryLocksUp)
{
    // A lock-up would hang the test instead of failing it, so the whole scenario runs under a
    // watchdog.
    OrxTest::runWithDeadlockWatchdog("taking the stack-event listener off under a lock of the bus", [&] {
        struct CNeedingListener : Zub::IStackEventListener
        {
            CNeedingListener(Zub::CCANopenBus& bus, std::function<void()> need) : bus(bus), need(std::move(need)) {}
            void handleStackEvent(const Zub::CStackEventData&) override
            {
                // Waits here until the taking off is under way, then asks for what the caller
                // holds. The promise is set only if that request came back.
                gate.pass();
                need();
                returned.set_value();
            }
            Zub::CCANopenBus& bus;
            std::function<void()> need;
            OrxTest::CGate gate;
            std::promise<void> returned;
        };
        // Default need, used when the caller is a frame listener or a thread holding the bus
        // mutex: a query that takes the bus mutex.
        std::function<void()> need = [&] { bus.isBootupReporting(); };
        // Each callback case gets the need that meets its own lock: closing waits for the dispatch
        // thread that runs the receive callback, and writing a frame needs the send callback's
        // lock.
        if (GetParam() == FROM_THE_RECEIVE_CALLBACK)
            need = [&] { bus.close(); };
        else if (GetParam() == FROM_THE_SEND_CALLBACK)
            need = [&] { bus.writeMsg(Zub::CCANMsg(0x182, 0)); };
        CNeedingListener held(bus, need);
        std::promise<void> takenOff;
        // Lets the held handler go on to what the caller holds.
        const auto takeOff = [&] {
            // Opened before the call, because the call may wait for the held handler, which cannot
            // leave while the gate is shut.
            held.gate.open();
            bus.setStackEventListener(nullptr);
            // Reached only when the call has returned. The promise allows one setting, so each
            // case sends a single frame 0x181.
            takenOff.set_value();
        };
        CCallingFrameListener frameListener(0x181, takeOff);
        std::unique_ptr<CCallingFrameCallbacks> callbacks;
        std::thread holder;
        // Used by the early exit and the normal end. The gate comes first so that a held handler
        // can leave; the holder is joined because destroying a joinable thread ends the program;
        // the bus is closed before the callbacks go, so no frame is still on its way to them.
        const auto cleanUp = [&] {
            held.gate.open();
            if (holder.joinable())
                holder.join();
            bus.close();
            callbacks.reset();
        };

        ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
        bus.setStackEventListener(&held);
        bus.notifyErrEvent(-1);
        // Not an ASSERT, which would return without the clean-up and leave the event thread at the
        // gate.
        if (!held.gate.waitForArrivals()) {
            ADD_FAILURE() << "the listener was not called";
            cleanUp();
            return;
        }
        switch (GetParam()) {
        case FROM_A_FRAME_LISTENER:
            bus.addListener(frameListener);
            // The scripted frame is read by the bus and runs takeOff on "CAN Dispatch", inside the
            // frame listener.
            controller.scriptRead(0, Zub::CCANMsg(0x181, 0));
            break;
        case FROM_A_THREAD_HOLDING_THE_BUS_MUTEX:
            // A thread of its own holds the mutex, so the test thread stays free to measure the
            // waiting time.
            holder = std::thread([&] {
                Zub::CGuard guard(bus.busMutex());
                takeOff();
            });
            break;
        case FROM_THE_RECEIVE_CALLBACK:
            // Set before the frame is scripted, otherwise the frame could pass before the callback
            // is in place.
            callbacks = std::make_unique<CCallingFrameCallbacks>(bus, 0x181, takeOff);
            controller.scriptRead(0, Zub::CCANMsg(0x181, 0));
            break;
        case FROM_THE_SEND_CALLBACK:
            callbacks = std::make_unique<CCallingFrameCallbacks>(bus, 0x181, takeOff);
            // Written on another thread, as the send callback runs takeOff inside this call and
            // the test thread must be able to time it.
            holder = std::thread([&] { bus.writeMsg(Zub::CCANMsg(0x181, 0)); });
            break;
        }
        // Both sides are checked: first that the call taking the listener off returned, then that
        // the held delivery got what it needed and finished.
        EXPECT_EQ(std::future_status::ready, takenOff.get_future().wait_for(std::chrono::seconds(10)));
        EXPECT_EQ(std::future_status::ready, held.returned.get_future().wait_for(std::chrono::seconds(10)));
        cleanUp();
    });
}

INSTANTIATE_TEST_SUITE_P(StackEventTest, StackEventTakeOffUnderABusLock,
                         ::testing::Values(FROM_A_FRAME_LISTENER, FROM_A_THREAD_HOLDING_THE_BUS_MUTEX,
                                           FROM_THE_RECEIVE_CALLBACK, FROM_THE_SEND_CALLBACK),
                         takeOffCallerName);

TEST_F(StackEventTest, StackEventListenerIsCalledThroughTheBus)
{
    CRecordingEventListener listener;
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.setStackEventListener(&listener);
    bus.notifyDllEvent(static_cast<unsigned int>(-770));
    ASSERT_TRUE(OrxTest::waitFor([&] { return listener.count() == 1; }));
    // Returns only after a delivery in progress has ended. From here on events go to the
    // application queue, so -771 can be read at once.
    bus.setStackEventListener(nullptr);
    bus.notifyDllEvent(static_cast<unsigned int>(-771));
    Zub::CStackEventData event;
    // The first event in the queue is -771, which shows that -770 went to the listener alone.
    ASSERT_TRUE(bus.readStackEventQueue(event));
    EXPECT_EQ(static_cast<std::uint32_t>(-771), event.Data1);
}

} // namespace
