/*
 * Exercises a CRemoteNode and its supervision objects through a master bus connected to a
 * simulated peer with node ID 5. The fixture records frames the master sends through a transmit
 * callback, while replies and heartbeats from the peer arrive asynchronously, which is why such
 * effects are polled with waitFor. Supervision results come back through the master's stack event
 * queue, which the fixture drains into lists of (node ID, event code) pairs. The bus stores
 * pointers to its listeners and to the recorder, so whatever a test registers has to be
 * unregistered before the fixture's members are destroyed.
 */
#include "parlo/device/RemoteNode.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/StackEvent.h"
#include "parlo/guard/HeartbeatConsumer.h"
#include "parlo/guard/NodeGuard.h"
#include "parlo/guard/NodeStateListener.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/PeerNetwork.h"
#include "tests/support/parlo/PeerSdoTimeouts.h"
#include "zub/Guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using ParloTest::CSdoStep;
using ParloTest::frameText;
using ParloTest::frameTexts;
using Zub::CRemoteNode;

// Collects sent frames behind a mutex, so the transmit callback may append on one thread while a
// test reads on another.
class CTxRecorder
{
public:
    void onTx(const Zub::CCANMsg& msg)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(msg);
    }
    // Returns a copy taken under the lock, so a caller can walk it while more frames arrive. Hold
    // it in a local when several checks must see the same snapshot.
    std::vector<Zub::CCANMsg> frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::vector<Zub::CCANMsg> m_frames;
};

// Records what the master writes and collects its GUARD stack events.
class RemoteNodeTest : public ::testing::Test
{
protected:
    // Both IDs have to be 5: the expected texts and COB-IDs of the tests, such as 0x705 = 0x700 +
    // 5, build on it.
    RemoteNodeTest() : net({5}), node(5) {}

    void SetUp() override
    {
        // Installed before connecting, so frames sent while the bus comes up are recorded too.
        // Tests therefore look at the last frame or compare counts instead of expecting an empty
        // list.
        net.master().setCANTxCallback(cb::Callback1<void, const Zub::CCANMsg&>(&tx, &CTxRecorder::onTx));
        ASSERT_TRUE(net.connect());
        // This registers the node itself but not its state listener. Tests that need heartbeat or
        // boot-up frames add that listener themselves or let initGuarding do it.
        net.master().addListener(node);
        // The node's own transfers allow for late answers, as the bus's do.
        node.setSdoTransferTimeout(ParloTest::PEER_SDO_TIMEOUT_MS);
    }
    // Members die in reverse order, so node and tx go before net. Without these steps the master
    // would be left with pointers to a destroyed node and recorder.
    void TearDown() override
    {
        removeNodeListeners();
        net.master().setCANTxCallback(cb::Callback1<void, const Zub::CCANMsg&>());
    }
    void removeNodeListeners()
    {
        Zub::CNodeStateListener* l = node.nodeStateListener();
        // A test may never have registered the state listener, or may have removed it already.
        // Comparing the pointer found under its COB-ID makes sure that just this object is taken
        // off.
        if (net.master().listener(l->getCanId()) == l)
            net.master().removeListener(*l);
        if (net.master().listener(node.getCanId()) == &node)
            net.master().removeListener(node);
    }
    // Drains the event queue and returns the guard events seen since the test began, not just the
    // new ones. That lets a waitFor condition call it repeatedly without losing events. Events of
    // other types read on the way are dropped.
    std::vector<std::pair<unsigned int, unsigned int>> guardEvents()
    {
        std::vector<std::pair<unsigned int, unsigned int>> out;
        Zub::CStackEventData event;
        while (net.master().readStackEventQueue(event))
            if (event.EventType == Zub::STACK_EVENT_GUARD)
                out.push_back({event.Data1, event.Data2});
        m_events.insert(m_events.end(), out.begin(), out.end());
        return m_events;
    }
    ParloTest::CTestSdoServer& peer() { return net.peer(0); }

    ParloTest::CPeerNetwork net;
    CTxRecorder tx;
    CRemoteNode node;
    // The guard events gathered by earlier guardEvents calls, in the order the queue delivered
    // them.
    std::vector<std::pair<unsigned int, unsigned int>> m_events;
};

TEST_F(RemoteNodeTest, NmtCommandsAndExpectedStates)
{
    // Pairs a command with the frame it must send and the state it must make expected. In "000#01
    // 05" the COB-ID is 0, the command byte 1 and the addressed node 5.
    struct Case { int (CRemoteNode::*cmd)(bool); const char* frame; unsigned char state; };
    const Case cases[] = {
        {&CRemoteNode::start, "000#01 05", 5},
        {&CRemoteNode::stop, "000#02 05", 4},
        {&CRemoteNode::setPreOperational, "000#80 05", 0x7F},
        {&CRemoteNode::reset, "000#81 05", 0x7F},
        {&CRemoteNode::resetComm, "000#82 05", 0x7F},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, (node.*c.cmd)(true));
        EXPECT_EQ(frameText(tx.frames().back()), c.frame);
        // The expected state is set by the command call itself, so no wait is needed here. The
        // peer's own state, checked after the loop, follows only once the frames have reached it.
        EXPECT_EQ(c.state, node.getNodeState());
    }
    EXPECT_TRUE(OrxTest::waitFor([&] { return peer().nmtState() == 0x7F; }));
}

TEST_F(RemoteNodeTest, CommandsWithoutSendingOnlyChangeTheExpectedState)
{
    const std::size_t before = tx.frames().size();
    EXPECT_EQ(0, node.start(false));
    EXPECT_EQ(5, node.getNodeState());
    EXPECT_TRUE(node.isNmtOperational());
    // 3 is not an NMT command, so the notification must leave the expected state at 5. The stop
    // command after it shows that a valid one does change it, to 4.
    node.notifyNMTRequestTransmission(Zub::NmtRequest::eNmtCmdId(3));
    EXPECT_EQ(5, node.getNodeState());
    node.notifyNMTRequestTransmission(Zub::NmtRequest::NMT_STOP);
    EXPECT_EQ(4, node.getNodeState());
    EXPECT_EQ(before, tx.frames().size());
}

TEST_F(RemoteNodeTest, BroadcastAddressesAllNodesWithSelfReception)
{
    // Node ID 0 in the second byte addresses all nodes. The request is static and takes the bus,
    // as it belongs to no single node.
    ASSERT_EQ(0, CRemoteNode::broadcastNMTRequest(Zub::NmtRequest::NMT_START, &net.master()));
    const auto frames = tx.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ("000#01 00", frameText(frames.back()));
    // With this flag the sending master receives its own frame as well, so its side can react to
    // the broadcast as the nodes do.
    EXPECT_TRUE(frames.back().isSelfReceptionFlagSet());
    EXPECT_TRUE(OrxTest::waitFor([&] { return peer().nmtState() == 5; }));
}

TEST_F(RemoteNodeTest, CommandOnAClosedBusFailsAndKeepsTheState)
{
    // Gives the node a known state that differs from the 5 a successful start would set. Otherwise
    // the check for the kept state would prove nothing.
    ASSERT_EQ(0, node.setPreOperational(false));
    net.master().close();
    ParloTest::CDiagCapture log;
    EXPECT_EQ(-819, node.start(true));
    EXPECT_EQ(0x7F, node.getNodeState());
    EXPECT_EQ(1, log.countContaining("Return code  -819"));
}

TEST_F(RemoteNodeTest, BootUpMakesAPlainListenerExpectPreOperational)
{
    net.master().addListener(*node.nodeStateListener());
    // Moves the expected state to 5 first, so that the change to 0x7F can come only from the
    // boot-up message.
    ASSERT_EQ(0, node.start(true));
    EXPECT_EQ(5, node.getNodeState());
    // A boot-up message is a single zero byte on 0x700 + node ID, the COB-ID that heartbeats use
    // too.
    Zub::CCANMsg boot(0x705, 1);
    boot[0] = 0;
    peer().send(boot);
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.getNodeState() == 0x7F; }));
}

TEST_F(RemoteNodeTest, PresenceFollowsTheDeviceTypeUpload)
{
    peer().setU32(0x1000, 0, 0x00020192);
    EXPECT_TRUE(node.isPresentInNetwork());
    // The peer stays on the bus, but the upload of 0x1000 now fails, and that alone makes the node
    // count as absent.
    peer().removeObject(0x1000, 0);
    EXPECT_FALSE(node.isPresentInNetwork());
}

// --- supervision choice ------------------------------------------------------------

TEST_F(RemoteNodeTest, ProducerTimeInstallsAHeartbeatConsumer)
{
    peer().setU16(0x1017, 0, 1000);
    ASSERT_EQ(0, node.initGuarding());
    auto* consumer = dynamic_cast<Zub::CHeartbeatConsumer*>(node.nodeStateListener());
    ASSERT_NE(nullptr, consumer);
    // The consumer waits three producer periods: 3 * 1000 ms = 3000 ms.
    EXPECT_EQ(3000u, consumer->timerInterval());
    // initGuarding registers the new consumer with the bus itself; the test has added no state
    // listener.
    EXPECT_EQ(consumer, net.master().listener(0x705));
    EXPECT_EQ(ParloTest::PEER_SDO_TIMEOUT_MS, node.getSdoTransferTimeout()) << "back on the bus's default";
}

TEST_F(RemoteNodeTest, LongProducerTimesClampTheConsumerTime)
{
    // Three periods would be 192000 ms, beyond the 16-bit maximum, so the consumer time stops at
    // 65535.
    peer().setU16(0x1017, 0, 64000);
    ASSERT_EQ(0, node.initGuarding());
    auto* consumer = dynamic_cast<Zub::CHeartbeatConsumer*>(node.nodeStateListener());
    ASSERT_NE(nullptr, consumer);
    EXPECT_EQ(65535u, consumer->timerInterval());
}

TEST_F(RemoteNodeTest, NoHeartbeatKeepsThePlainListener)
{
    // A producer time of 0 and a missing object 0x1017 both mean no heartbeat. Neither is an
    // error: initGuarding returns 0 and the listener object stays the same. The missing object is
    // also logged, once.
    Zub::CNodeStateListener* plain = node.nodeStateListener();
    peer().setU16(0x1017, 0, 0);
    EXPECT_EQ(0, node.initGuarding());
    EXPECT_EQ(plain, node.nodeStateListener());

    ParloTest::CDiagCapture log;
    peer().removeObject(0x1017, 0);
    EXPECT_EQ(0, node.initGuarding());
    EXPECT_EQ(plain, node.nodeStateListener());
    EXPECT_EQ(1, log.count("OD_H1017_PRODUCER_HB_TIME does not exist - no heartbeat support"));
}

TEST_F(RemoteNodeTest, SilentNodeFailsWithThePreOperationalTimeout)
{
    // A short pre-operational time-out on purpose, the default one far longer:
    // a node that never answers is given up long before the default runs out.
    constexpr unsigned int DEFAULT_MS = 60000;
    net.master().setSdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP, 100);
    net.master().setSdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT, DEFAULT_MS);
    node.setSdoTransferTimeout(DEFAULT_MS);
    peer().setU16(0x1017, 0, 1000);
    // Makes the peer leave the SDO request unanswered, so the upload can end only by time-out.
    peer().script({CSdoStep{CSdoStep::SILENT}});
    Zub::CNodeStateListener* plain = node.nodeStateListener();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(-1027, node.initGuarding());
    // The limit is 30 s. Had the 60 s default applied, the call could not have returned in time,
    // so passing shows that the 100 ms value was used.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(DEFAULT_MS / 2));
    EXPECT_EQ(plain, node.nodeStateListener());
    // The node's own time-out is put back on the failure path too, not just after a successful
    // upload.
    EXPECT_EQ(DEFAULT_MS, node.getSdoTransferTimeout());
}

TEST_F(RemoteNodeTest, HeartbeatLossIsReportedOnceAndItsReturnResolvesIt)
{
    OrxTest::CLogCapture heartbeatLog("HeartbeatLogger");
    // Consumer time 1000 ms, producer time 50 ms. The peer beats every 40 ms, so many beats fit
    // into one consumer period and a slow test machine raises no false loss.
    node.replaceNodeStateListener(std::unique_ptr<Zub::CNodeStateListener>(
        new Zub::CHeartbeatConsumer(&node, 1000, 50)));
    net.master().addListener(*node.nodeStateListener());
    peer().setNmtState(5);
    peer().startHeartbeat(40);
    // A heartbeat has to be seen before the peer falls silent, so that what follows is a loss and
    // not a node that never reported.
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNodeState() == 5; }));
    peer().stopHeartbeat();
    ASSERT_TRUE(OrxTest::waitFor([&] { return guardEvents().size() == 1; }));
    EXPECT_EQ((std::pair<unsigned int, unsigned int>(5, 2)), guardEvents()[0]);
    EXPECT_EQ(1, heartbeatLog.countContaining("Heartbeat error occured: LastRxTime: "));
    peer().startHeartbeat(40);
    ASSERT_TRUE(OrxTest::waitFor([&] { return guardEvents().size() == 2; }));
    EXPECT_EQ((std::pair<unsigned int, unsigned int>(5, 3)), guardEvents()[1]);
    EXPECT_EQ(1, heartbeatLog.count("Heartbeat error resolved"));
    peer().stopHeartbeat();
}

TEST_F(RemoteNodeTest, HeartbeatConsumerWritesTheProducerTime)
{
    // Stands in for the configuration writer: it stores index and value of what it is handed, in
    // call order, and reports a change that writeCfgToDev must pass on.
    struct CWriter : Zub::ICfgWriter {
        int writeCfgEntryToDevice(Zub::CRemoteObjDicEntry& entry, bool& changed, bool) override
        {
            written.push_back({entry.index(), entry.toUint32()});
            changed = true;
            return 0;
        }
        std::vector<std::pair<unsigned short, unsigned int>> written;
    } writer;
    Zub::CHeartbeatConsumer consumer(&node, 3000, 1000);
    bool changed = false;
    ASSERT_EQ(0, consumer.writeCfgToDev(&writer, changed));
    EXPECT_TRUE(changed);
    // Guard time 0x100C and life time factor 0x100D are zeroed before the producer time is
    // written, since CANopen does not allow node guarding and heartbeat on a device together.
    EXPECT_EQ((std::vector<std::pair<unsigned short, unsigned int>>{{0x100C, 0}, {0x100D, 0}, {0x1017, 1000}}),
              writer.written);
}

// Every request is made by hand, against a guard time that no test
// outlasts. A guarding event of a number the stack never raises marks in the
// event queue where the requests stood: the error must come with the
// (factor + 1)-th request in a row without an accepted answer, neither one
// sooner nor later.
TEST_F(RemoteNodeTest, NodeGuardRequestsAndLifeTimeFactor)
{
    constexpr unsigned char FACTOR = 3;
    const std::pair<unsigned int, unsigned int> marker(5, 7);
    const std::pair<unsigned int, unsigned int> occurred(5, 0);
    const std::pair<unsigned int, unsigned int> resolved(5, 1);
    const auto mark = [&] { node.handleNodeEvent(Zub::eGuardEvent(marker.second)); };
    // The node owns the guard once it is handed over; the raw pointer stays usable as long as the
    // node does not replace its listener.
    auto* guard = new Zub::CNodeGuard(&node, 60000, FACTOR);
    node.replaceNodeStateListener(std::unique_ptr<Zub::CNodeStateListener>(guard));
    net.master().addListener(*guard);
    peer().setNmtState(5);

    // Unanswered: the first request is start's.
    peer().setGuardAnswers(false);
    ASSERT_EQ(0, guard->start());
    const auto frames = tx.frames();
    ASSERT_FALSE(frames.empty());
    // A guard request is a remote frame on 0x705 asking for one byte, the node's state with its
    // toggle bit.
    EXPECT_TRUE(frames.back().isRTR());
    EXPECT_EQ(0x705u, frames.back().getID());
    EXPECT_EQ(1, frames.back().getDataLen());
    for (int request = 2; request <= FACTOR; ++request)
        guard->processAlarm(nullptr);
    mark();
    guard->processAlarm(nullptr);
    mark();
    guard->processAlarm(nullptr);   // the error stays reported, once
    mark();
    // With factor 3, three open requests raise nothing, so the first marker stands alone. The
    // fourth brings the error before the second marker, and the fifth adds nothing before the
    // third.
    EXPECT_EQ(guardEvents(), (std::vector<std::pair<unsigned int, unsigned int>>{marker, occurred, marker, marker}));

    // An accepted answer clears the count: the next request resolves the error.
    peer().setGuardAnswers(true);
    guard->processAlarm(nullptr);
    ASSERT_TRUE(OrxTest::waitFor([&] { return guard->openRequests() == 0; }));
    EXPECT_EQ(5, node.getNodeState());
    guard->processAlarm(nullptr);
    // Its answer too is in before the count starts again.
    ASSERT_TRUE(OrxTest::waitFor([&] { return guard->openRequests() == 0; }));
    mark();

    // An answer repeating its toggle is no answer: the count runs on. The
    // first answer after the switch still differs from the last one taken,
    // and is in before the count starts.
    peer().setRepeatToggle(true);
    guard->processAlarm(nullptr);
    ASSERT_TRUE(OrxTest::waitFor([&] { return guard->openRequests() == 0; }));
    for (int request = 1; request <= FACTOR; ++request)
        guard->processAlarm(nullptr);
    mark();
    // The fourth request in a row without an accepted answer, so the error is raised anew: it had
    // been resolved, and the count started from 0 after the last good answer.
    guard->processAlarm(nullptr);
    mark();
    EXPECT_EQ(guardEvents(), (std::vector<std::pair<unsigned int, unsigned int>>{
                                 marker, occurred, marker, marker, resolved, marker, marker, occurred, marker}));

    net.master().removeListener(*guard);
    // Taking the guard off the bus also stops it, so no further requests go out.
    EXPECT_FALSE(guard->isStarted());
}

TEST_F(RemoteNodeTest, UnansweredGuardRequestsSaturate)
{
    auto* guard = new Zub::CNodeGuard(&node, 1000, 2);
    node.replaceNodeStateListener(std::unique_ptr<Zub::CNodeStateListener>(guard));
    net.master().addListener(*guard);
    peer().setGuardAnswers(false);
    for (int i = 0; i < 300; ++i)
        guard->processAlarm(nullptr);
    // 300 requests stop at 255, the largest 8-bit count. A wrap would bring the count below the
    // factor of 2 again and look like an answer.
    EXPECT_EQ(255, guard->openRequests());
    // Still one error, never a resolution from a wrapped count.
    ASSERT_TRUE(OrxTest::waitFor([&] { return !guardEvents().empty(); }));
    EXPECT_EQ((std::vector<std::pair<unsigned int, unsigned int>>{{5, 0}}), guardEvents());
}

TEST_F(RemoteNodeTest, NodeGuardWithoutFactorDoesNothing)
{
    Zub::CNodeGuard guard(&node, 50, 0);
    const std::size_t before = tx.frames().size();
    // A life time factor of 0 switches guarding off: start reports success, yet neither starts the
    // guard nor sends a request.
    EXPECT_EQ(0, guard.start());
    EXPECT_FALSE(guard.isStarted());
    EXPECT_EQ(before, tx.frames().size());
}

TEST_F(RemoteNodeTest, GuardEventsBecomeStackEvents)
{
    // The event number is passed on unchanged as Data2, with the node ID as Data1, even for a
    // number the supervision does not raise itself.
    node.handleNodeEvent(Zub::eGuardEvent(7));
    ASSERT_TRUE(OrxTest::waitFor([&] { return !guardEvents().empty(); }));
    EXPECT_EQ((std::pair<unsigned int, unsigned int>(5, 7)), guardEvents()[0]);
}

// --- boot-up reports ----------------------------------------------------------------

class RemoteNodeBootupTest : public RemoteNodeTest
{
protected:
    // The peer boots; returns once the master has handed its boot-up on.
    void bootPeer()
    {
        // Sets the expected state to 5 without sending, so that leaving 5 shows that the boot-up
        // has arrived. It also rearms the check for the next boot.
        ASSERT_EQ(0, node.start(false));
        peer().bootUp();
        ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNodeState() != 5; }));
        // The state changed inside the hand-over, which holds the bus mutex
        // to its end.
        Zub::CGuard handedOn(net.master().busMutex());
    }
    // Unlike guardEvents this keeps no history: a call returns what has been queued since the last
    // drain, so consecutive boots can be judged separately. It discards guard events.
    std::vector<std::pair<unsigned int, unsigned int>> nmtEvents()
    {
        std::vector<std::pair<unsigned int, unsigned int>> out;
        Zub::CStackEventData event;
        while (net.master().readStackEventQueue(event))
            if (event.EventType == Zub::STACK_EVENT_NMT)
                out.push_back({event.Data1, event.Data2});
        return out;
    }
};

TEST_F(RemoteNodeBootupTest, EverySupervisionReportsABootupOnlyWhileReportingIsOn)
{
    struct Case
    {
        const char* supervision;
        std::function<Zub::CNodeStateListener*(CRemoteNode&)> make; // null: the plain listener
    };
    const Case cases[] = {
        {"plain listener", nullptr},
        {"heartbeat consumer",
         [](CRemoteNode& n) { return new Zub::CHeartbeatConsumer(&n, 60000, 1000); }},
        {"node guard", [](CRemoteNode& n) { return new Zub::CNodeGuard(&n, 60000, 3); }},
    };
    // Registered once for all cases: the loop relies on replaceNodeStateListener to move the bus
    // registration to the new listener.
    net.master().addListener(*node.nodeStateListener());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.supervision);
        if (c.make)
            node.replaceNodeStateListener(std::unique_ptr<Zub::CNodeStateListener>(c.make(node)));
        // The silent run comes first, and its check drains the queue, so the event found later
        // belongs to the second boot.
        net.master().setBootupReporting(false);
        bootPeer();
        EXPECT_TRUE(nmtEvents().empty());

        net.master().setBootupReporting(true);
        bootPeer();
        EXPECT_EQ((std::vector<std::pair<unsigned int, unsigned int>>{{5, Zub::NMT_EVENT_INITIALISING}}),
                  nmtEvents());
        // A boot-up makes pre-operational the expected state, as before.
        EXPECT_EQ(0x7F, node.nodeStateListener()->getDesiredNodeState());
    }
}

TEST(NodeGuardBaseTest, TimerIsNamedAfterTheNode)
{
    CRemoteNode node(12);
    // Leaves out the third argument, which makes the producer time default to 1000 ms. Neither a
    // bus nor a started timer is needed for the name.
    Zub::CHeartbeatConsumer consumer(&node, 3000);
    EXPECT_EQ("NodeLifeTimer_Node_12", consumer.timerName());
    EXPECT_FALSE(consumer.isStarted());
    EXPECT_EQ(1000, consumer.producerTime());
}

} // namespace
