/*
 * Drives the CANopen bus through connecting, closing, sending, receiving and error reporting.
 * Tests of traffic use two buses on one simulated CAN bus, A sending and B receiving, with
 * listeners filed by identifier. Tests of controller failures use a single bus on a scripted
 * controller and compare return codes, log lines and stack events. Received frames arrive on a
 * thread of the bus, so tests wait for a count to be reached and, where it must not grow further,
 * close the bus before checking it.
 */
#include "parlo/bus/CANopenBus.h"

#include "parlo/bus/StackEvent.h"
#include "zub/PollingTimer.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/ParloFakes.h"
#include "tests/parlo/SimNetwork.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using ParloTest::CFakeController;
using ParloTest::CRecordingEventListener;
using ParloTest::CRecordingListener;
using ParloTest::CSimNetwork;
using Zub::CCANMsg;

// sigslot breaks the connections of a has_slots object when it is destroyed, so the slots may go
// before the bus whose signals they are connected to.
class CCountingSlots : public sigslot::has_slots<>
{
public:
    void onConnected() { ++connected; }
    void onAboutToClose() { ++aboutToClose; }
    std::atomic<int> connected{0};
    std::atomic<int> aboutToClose{0};
};

TEST(CANopenBusTest, NewBusDefaults)
{
    Zub::CCANopenBus bus;
    EXPECT_FALSE(bus.isConnected());
    EXPECT_EQ(nullptr, bus.CANController());
    EXPECT_EQ(200u, bus.sdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT));
    EXPECT_EQ(100u, bus.sdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP));
    // Id 7 shares the value of SDO_TIMEOUT_PREOP: it reads the same 100, and setting it to 300
    // changes what SDO_TIMEOUT_PREOP gives.
    EXPECT_EQ(100u, bus.sdoTransferTimeout(static_cast<Zub::eSdoTransferTimoutId>(7)));
    bus.setSdoTransferTimeout(static_cast<Zub::eSdoTransferTimoutId>(7), 300);
    EXPECT_EQ(300u, bus.sdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP));
    bus.setSdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT, 1000);
    EXPECT_EQ(1000u, bus.sdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT));
    // Without a connection a write is turned down with -819, even on a bus that has no controller
    // at all.
    EXPECT_EQ(-819, bus.writeMsg(CCANMsg(0x1, 0)));
}

TEST(CANopenBusTest, CloseWithoutConnectReturns0AndEmitsNothing)
{
    Zub::CCANopenBus bus;
    CCountingSlots slots;
    bus.aboutToClose.connect(&slots, &CCountingSlots::onAboutToClose);
    EXPECT_EQ(0, bus.close());
    // The signal belongs to closing a connected bus, so here it must stay silent.
    EXPECT_EQ(0, slots.aboutToClose);
}

TEST(CANopenBusTest, ConnectTwiceIsBusyAndKeepsTheFirstConnection)
{
    CSimNetwork net;
    CCountingSlots slots;
    net.busA.connected.connect(&slots, &CCountingSlots::onConnected);
    net.busA.aboutToClose.connect(&slots, &CCountingSlots::onAboutToClose);
    ASSERT_EQ(0, net.busA.connectToNetwork(Zub::BAUDRATE_125K));
    EXPECT_EQ(Zub::BAUDRATE_125K, net.controllerA->getBaudRate());
    // Asks for another rate on purpose. The call must fail with -16 before it changes the
    // controller, so the rate stays at 125K and connected is not emitted a second time.
    EXPECT_EQ(-16, net.busA.connectToNetwork(Zub::BAUDRATE_250K));
    EXPECT_TRUE(net.busA.isConnected());
    EXPECT_EQ(Zub::BAUDRATE_125K, net.controllerA->getBaudRate());
    EXPECT_EQ(1, slots.connected);
    EXPECT_EQ(0, net.busA.close());
    EXPECT_EQ(1, slots.aboutToClose);
    EXPECT_FALSE(net.busA.isConnected());
    EXPECT_FALSE(net.controllerA->isOpen());
    // A user-set controller stays with the bus.
    EXPECT_EQ(net.controllerA.get(), net.busA.CANController());
}

TEST(CANopenBusTest, BusWithoutControllerFindsNoHardware)
{
    Zub::CCANopenBus bus;
    // The failure comes from the bus itself here, since there is no controller whose open could
    // return it.
    EXPECT_EQ(-785, bus.connectToNetwork(Zub::BAUDRATE_500K));
    EXPECT_FALSE(bus.isConnected());
}

// One row per open result: the code the fake controller returns and the log line the bus must
// write for it.
struct OpenFailure
{
    int code;
    const char* logged;
};

class CANopenBusOpenFailureTest : public ::testing::TestWithParam<OpenFailure>
{
};

// The bus passes the controller's result on unchanged, logs it once and stays unconnected.
TEST_P(CANopenBusOpenFailureTest, ReturnsAndLogsTheOpenResult)
{
    ParloTest::CDiagCapture log;
    CFakeController controller;
    controller.openResult = GetParam().code;
    Zub::CCANopenBus bus;
    bus.setController(&controller);
    EXPECT_EQ(GetParam().code, bus.connectToNetwork(Zub::BAUDRATE_500K));
    EXPECT_FALSE(bus.isConnected());
    EXPECT_EQ(1, log.count(GetParam().logged));
}

// -16 is logged by name, while -785 appears as a 32-bit hexadecimal value: 0x100000000 - 0x311 =
// 0xfffffcef.
INSTANTIATE_TEST_SUITE_P(Codes, CANopenBusOpenFailureTest,
                         ::testing::Values(OpenFailure{-16, "m_pCANController->open() returned -ERR_BUSY"},
                                           OpenFailure{-785, "m_pCANController->open() returned error fffffcef"}));

TEST(CANopenBusTest, FailingCloseIsLoggedAndReturned)
{
    ParloTest::CDiagCapture log;
    CFakeController controller;
    controller.closeResult = -5;
    Zub::CCANopenBus bus;
    bus.setController(&controller);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    // The failure is passed on, yet the bus ends up unconnected all the same. In the log -5
    // appears as the 32-bit value fffffffb.
    EXPECT_EQ(-5, bus.close());
    EXPECT_FALSE(bus.isConnected());
    EXPECT_EQ(1, log.count("m_pCANController->close() returned error fffffffb"));
}

TEST(CANopenBusTest, NullControllerIsLogged)
{
    ParloTest::CDiagCapture log;
    Zub::CCANopenBus bus;
    // A null pointer is logged as a failed assertion and the call returns, so the test can go on
    // to look at the bus.
    bus.setController(nullptr);
    EXPECT_EQ(1, log.count("Assertion failed: pController"));
    EXPECT_EQ(nullptr, bus.CANController());
}

TEST(CANopenBusTest, FramesReachTheListenerOfTheirIdentifierOnTheDispatchThread)
{
    CSimNetwork net;
    // 0x7FF is the highest 11-bit identifier and checks the upper end of the listener lookup.
    CRecordingListener l181(0x181), l7FF(0x7FF), lExt(0x123);
    net.busB.addListener(l181);
    net.busB.addListener(l7FF);
    net.busB.addListener(lExt);
    ASSERT_TRUE(net.connectBoth());

    CCANMsg frame(0x181, 1);
    frame[0] = 0x42;
    ASSERT_EQ(0, net.busA.writeMsg(frame));
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x7FF, 0)));
    // Extended frames find the listener of the same value below 800h, none above.
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x123, 0, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT)));
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x800, 0, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT)));
    // The lower 11 bits of 0x1234181 are 0x181, so a lookup that cut the identifier short would
    // give l181 a second frame.
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x1234181, 0, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT)));
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x182, 0)));
    ASSERT_TRUE(OrxTest::waitFor([&] { return l181.count() == 1 && l7FF.count() == 1 && lExt.count() == 1; }));
    // Closing first means that no late frame can change the counts between the checks below.
    net.busB.close();
    net.busA.close();

    EXPECT_EQ(0x42, l181.frames()[0][0]);
    EXPECT_TRUE(lExt.frames()[0].isExtended());
    EXPECT_EQ(1u, l181.count());
    EXPECT_EQ(1u, lExt.count());
    EXPECT_NE(std::this_thread::get_id(), l181.threads()[0]);
}

TEST(CANopenBusTest, ReceptionOffStillCallsTheReceiveCallbackAndStampsTheTime)
{
    // trace is declared before net and therefore destroyed after it, so the target of the callback
    // outlives the bus.
    struct CTrace
    {
        void onFrame(const CCANMsg&) { ++count; }
        std::atomic<int> count{0};
    } trace;
    CSimNetwork net;
    CRecordingListener listener(0x181);
    net.busB.addListener(listener);
    net.busB.setCANRxCallback(Zub::CCANopenBus::MsgCallback(&trace, &CTrace::onFrame));
    net.busB.setMsgTxRxEnable(false);
    ASSERT_TRUE(net.connectBoth());
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x181, 0)));
    ASSERT_TRUE(OrxTest::waitFor([&] { return trace.count == 1; }));
    // The bound is generous: the check is that the frame refreshed the reception time although no
    // listener got it.
    EXPECT_LT(net.busB.msecsSinceLastRx(), 5000u);
    net.busB.setMsgTxRxEnable(true);
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x181, 0)));
    ASSERT_TRUE(OrxTest::waitFor([&] { return listener.count() == 1; }));
    net.busB.close();
    // Only the second frame. The first was dropped while reception was off, not kept for later,
    // and the callback saw both.
    EXPECT_EQ(1u, listener.count());
    EXPECT_EQ(2, trace.count);
}

// A listener reads the reception time of the frame it is called for, not
// of an earlier one.
TEST(CANopenBusTest, AListenerReadsTheReceptionTimeOfItsFrame)
{
    // Takes the bus's reception time and the current time from inside the handler. count goes up
    // last, so a test that sees count == 2 reads the values of the second frame.
    struct CStampReader : Zub::CCANListener
    {
        explicit CStampReader(Zub::CCANopenBus& bus) : Zub::CCANListener(0x181, eListenerTypes(1)), bus(bus) {}
        void processRxMsg(const CCANMsg&) override
        {
            stamp = bus.lastRxMilliSec();
            calledAt = Zub::CPollingTimer::getMilliSec();
            ++count;
        }
        Zub::CCANopenBus& bus;
        std::atomic<std::uint64_t> stamp{0};
        std::atomic<std::uint64_t> calledAt{0};
        std::atomic<int> count{0};
    };
    CSimNetwork net;
    CStampReader reader(net.busB);
    net.busB.addListener(reader);
    ASSERT_TRUE(net.connectBoth());
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x181, 0)));
    ASSERT_TRUE(OrxTest::waitFor([&] { return reader.count == 1; }));
    // The pause sets the two frames apart. A stamp left over from the first one would lie before
    // sent and fail the comparison below.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint64_t sent = Zub::CPollingTimer::getMilliSec();
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x181, 0)));
    ASSERT_TRUE(OrxTest::waitFor([&] { return reader.count == 2; }));
    net.busB.close();
    // The stamp must lie between the sending of the second frame and the call of the listener.
    EXPECT_GE(reader.stamp.load(), sent);
    EXPECT_LE(reader.stamp.load(), reader.calledAt.load());
    net.busB.removeListener(reader);
}

TEST(CANopenBusTest, DisplacedListenerKeepsItsBusButGetsNoFrames)
{
    CSimNetwork net;
    CRecordingListener first(0x281), second(0x281);
    EXPECT_EQ(nullptr, net.busB.addListener(first));
    // addListener returns the listener it pushes out, or null where the slot was free.
    EXPECT_EQ(&first, net.busB.addListener(second));
    EXPECT_EQ(&net.busB, first.getBus());
    ASSERT_TRUE(net.connectBoth());
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x281, 0)));
    ASSERT_TRUE(OrxTest::waitFor([&] { return second.count() == 1; }));
    net.busB.close();
    EXPECT_EQ(0u, first.count());

    // setListener files under the listener's own identifier and returns the previous one.
    EXPECT_EQ(&second, net.busB.setListener(&first, 0x281));
    EXPECT_EQ(&first, net.busB.listener(0x281));
    // A null listener clears the slot and returns the one that was there.
    EXPECT_EQ(&first, net.busB.setListener(nullptr, 0x281));
    EXPECT_EQ(nullptr, net.busB.listener(0x281));
    EXPECT_EQ(nullptr, net.busB.removeListener(0x281u));
    net.busB.addListener(first);
    EXPECT_EQ(&first, net.busB.removeListener(0x281u));
    // Removal clears the listener's bus. Being displaced does not, as the getBus check further up
    // shows.
    EXPECT_EQ(nullptr, first.getBus());
    net.busB.addListener(first);
    net.busB.removeAllListeners();
    EXPECT_EQ(nullptr, net.busB.listener(0x281));
}

// A listener that removes itself from within its frame handler: the bus
// mutex is recursive.
class CSelfRemovingListener : public Zub::CCANListener
{
public:
    CSelfRemovingListener() : CCANListener(0x300, PDO) {}
    void processRxMsg(const CCANMsg&) override
    {
        // getBus is valid here because the listener is still filed. done is set only afterwards,
        // so a test that sees it knows that the removal has returned.
        getBus()->removeListener(*this);
        done = true;
    }
    std::atomic<bool> done{false};
};

TEST(CANopenBusTest, ListenerMayRemoveItselfWhileHandlingAFrame)
{
    CSimNetwork net;
    CSelfRemovingListener listener;
    net.busB.addListener(listener);
    ASSERT_TRUE(net.connectBoth());
    ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x300, 0)));
    ASSERT_TRUE(OrxTest::waitFor([&] { return listener.done.load(); }));
    net.busB.close();
    EXPECT_EQ(nullptr, net.busB.listener(0x300));
}

TEST(CANopenBusTest, IdenticalWriteErrorsAreReportedOncePerRun)
{
    ParloTest::CDiagCapture log;
    CFakeController controller;
    Zub::CCANopenBus bus;
    bus.setController(&controller);
    struct CTx
    {
        void onFrame(const CCANMsg&) { ++count; }
        int count = 0;
    } tx;
    bus.setCANTxCallback(Zub::CCANopenBus::MsgCallback(&tx, &CTx::onFrame));
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    // The first -770 is a change, the next two repeat it, the 0 ends the run, and the last -770
    // counts as new. That gives two reports for four failures.
    controller.scriptWrites({-770, -770, -770, 0, -770});
    for (int i = 0; i < 5; ++i)
        bus.writeMsg(CCANMsg(0x10, 0));
    bus.close();
    int errors = 0, dll = 0;
    for (const auto& r : log.records()) {
        // 40000 is the ERROR level of log4cplus; without this check the TRACE lines with the same
        // text would be counted too.
        if (r.message == "m_pCANController->writeMsg(rMsg) returned -770" && r.level == 40000)
            ++errors;
        // fffffcfe is -770 as a 32-bit value: 0x100000000 - 0x302.
        if (r.message == "notifyStackEvent() called - EventType: DLL, DevErrCode: fffffcfe")
            ++dll;
    }
    EXPECT_EQ(2, errors);
    EXPECT_EQ(2, dll);
    // Every failure at TRACE, the two changes also at ERROR.
    EXPECT_EQ(6, log.count("m_pCANController->writeMsg(rMsg) returned -770"));
    // Only the write that returned 0 reaches the transmit callback.
    EXPECT_EQ(1, tx.count);
}

// Frames handed over together reach a controller without a burst path one
// writeMsg each, in order, up to the first failure; the failure is reported
// like a single write's, and only the frames sent reach the transmit
// callback. Not connected, nothing is sent.
TEST(CANopenBusTest, AFrameBurstIsSentInOrderUpToItsFirstFailure)
{
    ParloTest::CDiagCapture log;
    CFakeController controller;
    Zub::CCANopenBus bus;
    bus.setController(&controller);
    std::vector<CCANMsg> burst;
    for (unsigned int i = 0; i < 5; ++i)
        burst.emplace_back(0x20 + i, 0);
    // Starts at a value that a burst of 5 cannot give, so the 0 below shows that writeMsgs sets it
    // even when it refuses to send.
    unsigned int written = 99;
    EXPECT_EQ(-819, bus.writeMsgs(burst.data(), 5, written));
    EXPECT_EQ(0u, written);
    struct CTx
    {
        void onFrame(const CCANMsg& msg) { ids.push_back(msg.getID()); }
        std::vector<unsigned int> ids;
    } tx;
    bus.setCANTxCallback(Zub::CCANopenBus::MsgCallback(&tx, &CTx::onFrame));
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    controller.scriptWrites({0, 0, -770});
    // 0x20 and 0x21 go out and 0x22 fails, so written is 2 and the last two frames are not tried.
    EXPECT_EQ(-770, bus.writeMsgs(burst.data(), 5, written));
    EXPECT_EQ(2u, written);
    // Goes on behind the failed frame with 0x23 and 0x24. The count starts again with each call,
    // or it would be 4 here.
    EXPECT_EQ(0, bus.writeMsgs(burst.data() + 3, 2, written));
    EXPECT_EQ(2u, written);
    // A burst the writer gives up before it starts sends nothing.
    EXPECT_EQ(0, bus.writeMsgs(burst.data(), 5, written, [] { return true; }));
    EXPECT_EQ(0u, written);
    bus.close();
    std::vector<unsigned int> sent;
    for (const auto& f : controller.written())
        sent.push_back(f.getID());
    // The fake records the failed 0x22 as well, while the callback list lacks it. No identifier
    // appears twice, so the abandoned burst never reached the controller.
    EXPECT_EQ((std::vector<unsigned int>{0x20, 0x21, 0x22, 0x23, 0x24}), sent);
    EXPECT_EQ((std::vector<unsigned int>{0x20, 0x21, 0x23, 0x24}), tx.ids);
    // Once at TRACE, once at ERROR.
    EXPECT_EQ(2, log.count("m_pCANController->writeMsg(rMsg) returned -770"));
}

TEST(CANopenBusTest, ReadErrorsPostAnEventWhenTheyChange)
{
    ParloTest::CDiagCapture log;
    CFakeController controller;
    CRecordingEventListener events;
    Zub::CCANopenBus bus;
    bus.setController(&controller);
    bus.setStackEventListener(&events);
    // Scripted before connecting, so that the reading thread finds the whole sequence. The
    // repeated -775 posts nothing; -790, an empty read, ends the run, and the last -775 posts
    // again: two events for three errors.
    controller.scriptRead(-775);
    controller.scriptRead(-775);
    controller.scriptRead(-790);
    controller.scriptRead(-775);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    ASSERT_TRUE(OrxTest::waitFor([&] { return events.count() == 2; }));
    ASSERT_TRUE(OrxTest::waitFor([&] { return controller.readScriptDone(); }));
    bus.close();
    EXPECT_EQ(2u, events.count());
    for (const auto& e : events.events()) {
        EXPECT_EQ(Zub::STACK_EVENT_DLL, e.EventType);
        // Data1 carries the negative code as an unsigned 32-bit value, hence the cast.
        EXPECT_EQ(static_cast<std::uint32_t>(-775), e.Data1);
    }
    // The log line comes with each of the three -775 reads, the event only with the two changes.
    EXPECT_EQ(3, log.count("m_pBus->notifyDllEvent(-775) called"));
}

TEST(CANopenBusTest, RepeatedConnectAndCloseWithTraffic)
{
    CSimNetwork net;
    CRecordingListener listener(0x181);
    net.busB.addListener(listener);
    ASSERT_EQ(0, net.busB.connectToNetwork(Zub::BAUDRATE_500K));
    std::atomic<bool> stop{false};
    // Writes and posts events without regard to the connection, so both calls run against busA
    // while it connects and closes. The results are ignored, since a bus that is not connected
    // turns writes down.
    std::thread writer([&] {
        while (!stop) {
            net.busA.writeMsg(CCANMsg(0x181, 0));
            net.busA.notifyErrEvent(-1);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 5; ++i) {
        const std::size_t before = listener.count();
        ASSERT_EQ(0, net.busA.connectToNetwork(Zub::BAUDRATE_500K));
        // Each cycle must bring at least one new frame, which shows that the reconnected bus
        // really sends.
        EXPECT_TRUE(OrxTest::waitFor([&] { return listener.count() > before; })) << "cycle " << i;
        net.busA.close();
    }
    stop = true;
    // The writer uses net and stop by reference, so it must have ended before they go out of
    // scope.
    writer.join();
    net.busB.close();
    Zub::CStackEventData event;
    // busA has no stack event listener, so the events posted by the writer wait in its queue.
    ASSERT_TRUE(net.busA.readStackEventQueue(event));
    EXPECT_EQ(Zub::STACK_EVENT_ERR, event.EventType);
}

// Closes its bus from "CAN Dispatch", as a listener or as the receive
// callback, and hands over what close returned.
class CClosingListener : public Zub::CCANListener
{
public:
    CClosingListener(unsigned int canId, Zub::CCANopenBus& bus) : CCANListener(canId, PDO), m_bus(bus) {}
    void processRxMsg(const CCANMsg&) override { closeOnce(); }
    // The receive callback is not bound to an identifier, so it is compared here. When filed as a
    // listener, the bus has already matched it.
    void onFrame(const CCANMsg& msg)
    {
        if (msg.getID() == getCanId())
            closeOnce();
    }
    // Call it once per object: a promise hands out a single future, and a second get_future
    // throws.
    std::future<int> result() { return m_result.get_future(); }

private:
    void closeOnce()
    {
        // exchange lets only the first frame through. A second set_value on the promise would
        // throw on the dispatch thread.
        if (!m_closed.exchange(true))
            m_result.set_value(m_bus.close());
    }
    Zub::CCANopenBus& m_bus;
    std::atomic<bool> m_closed{false};
    std::promise<int> m_result;
};

// A bus closed from its own dispatch thread cannot wait for that thread: it
// closes, says so, the thread ends after the call, and the bus connects again.
TEST(CANopenBusTest, CloseFromAListenerOrTheReceiveCallbackDoesNotWaitForItself)
{
    // Both ways in which the dispatch thread can reach close are tried, each with a new network.
    for (const bool fromCallback : {false, true}) {
        SCOPED_TRACE(fromCallback ? "receive callback" : "listener");
        CSimNetwork net;
        CClosingListener closing(0x300, net.busB);
        if (fromCallback)
            net.busB.setCANRxCallback(Zub::CCANopenBus::MsgCallback(&closing, &CClosingListener::onFrame));
        else
            net.busB.addListener(closing);
        std::future<int> result = closing.result();
        ASSERT_TRUE(net.connectBoth());
        ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x300, 0)));
        // The time limit turns a close that waits for its own thread into a failed check.
        ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
        EXPECT_EQ(Zub::CCANopenBus::CLOSE_PENDING, result.get());
        EXPECT_FALSE(net.busB.isConnected());
        EXPECT_FALSE(net.controllerB->isOpen());

        // closing is destroyed before net, so both routes to it are cut here. In each run one of
        // the two calls has nothing to undo.
        net.busB.setCANRxCallback(Zub::CCANopenBus::MsgCallback());
        net.busB.removeListener(closing);
        CRecordingListener listener(0x181);
        net.busB.addListener(listener);
        // Connects straight after the pending close, without first waiting for the old dispatch
        // thread to end.
        ASSERT_EQ(0, net.busB.connectToNetwork(Zub::BAUDRATE_500K));
        ASSERT_EQ(0, net.busA.writeMsg(CCANMsg(0x181, 0)));
        EXPECT_TRUE(OrxTest::waitFor([&] { return listener.count() == 1; }));
        net.busB.close();
        // listener also goes out of scope before net, so it is taken off the bus first.
        net.busB.removeListener(listener);
        net.busA.close();
    }
}

} // namespace
