/*
 * Checks the table that files CAN listeners by identifier, on its own and behind the bus, and the
 * dispatcher that turns bus traffic into signals. Tests of the table alone give it a null bus; the
 * filter tests add a fake controller and compare the calls it recorded. Refused calls do not stop
 * the program: they write an assertion record, which a capture object counts, and the return
 * values are checked beside it. The dispatcher test runs two connected buses with live dispatch
 * threads, so its shared results are guarded by a mutex until both buses are closed.
 */
#include "parlo/bus/ListenerArchive.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/MsgEventDispatcher.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/ParloFakes.h"
#include "tests/parlo/SimNetwork.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

using ParloTest::CFakeController;
using ParloTest::CRecordingListener;
using Strings = std::vector<std::string>;

TEST(CANListenerTest, IdentifierBeyond7FFIsLoggedAndKept)
{
    // The capture has to exist before the listener, because the constructor itself writes the
    // assertion record.
    ParloTest::CDiagCapture log;
    CRecordingListener listener(0x800);
    EXPECT_EQ(1, log.count("Assertion failed: m_CanID <= 0x7FF"));
    EXPECT_EQ(0x800u, listener.getCanId());
    EXPECT_EQ(Zub::CCANListener::PDO, listener.getTypId());
    EXPECT_EQ(nullptr, listener.getBus());
}

TEST(CANListenerTest, SetCanIdMovesARegisteredListener)
{
    Zub::CCANopenBus bus;
    CRecordingListener unregistered(0x181);
    // Without a bus the setter changes only the listener's own identifier; it does not file the
    // listener anywhere, so slot 0x182 of the bus stays empty.
    unregistered.setCanId(0x182);
    EXPECT_EQ(0x182u, unregistered.getCanId());
    EXPECT_EQ(nullptr, bus.listener(0x182));

    CRecordingListener listener(0x281);
    bus.addListener(listener);
    EXPECT_TRUE(listener.isRegisteredOnBus());
    // For a registered listener the setter also moves the table entry: afterwards 0x381 finds it
    // and the old slot 0x281 is empty.
    listener.setCanId(0x381);
    EXPECT_EQ(&listener, bus.listener(0x381));
    EXPECT_EQ(nullptr, bus.listener(0x281));
    listener.setCanId(0x381); // same identifier: nothing
    EXPECT_EQ(&listener, bus.listener(0x381));
    // Removal clears the listener's bus pointer as well as its slot.
    bus.removeListener(listener);
    EXPECT_EQ(nullptr, listener.getBus());
    EXPECT_FALSE(listener.isRegisteredOnBus());
}

TEST(ListenerArchiveTest, OccupiedSlotIsLoggedAndTakenOver)
{
    ParloTest::CDiagCapture log;
    Zub::CListenerArchive archive(nullptr);
    CRecordingListener first(0x181), second(0x181);
    archive.addListener(&first);
    archive.addListener(&second);
    // The assertion is logged but the call carries on, so the later listener wins the slot. The
    // identifier set still has the single entry 0x181.
    EXPECT_EQ(1, log.count("Assertion failed: 0 == m_Listeners[listener->getCanId()]"));
    EXPECT_EQ(&second, archive.getListener(0x181));
    EXPECT_EQ(std::set<unsigned int>{0x181}, archive.registeredIds());
}

TEST(ListenerArchiveTest, RemovalRules)
{
    Zub::CListenerArchive archive(nullptr);
    CRecordingListener filed(0x181), other(0x181);
    archive.addListener(&filed);
    // Listeners are matched by identifier, not by address: other was not added, yet it shares
    // 0x181 with filed. So it counts as contained, and removing it empties the slot that held
    // filed.
    EXPECT_TRUE(archive.containsListener(&other));
    EXPECT_TRUE(archive.removeListener(&other));
    EXPECT_EQ(nullptr, archive.getListener(0x181));
    EXPECT_FALSE(archive.removeListener(&other));
    EXPECT_TRUE(archive.registeredIds().empty());

    archive.addListener(&filed);
    // The overload that takes an identifier returns the listener it took out, or null for an empty
    // slot such as 0x200, and then leaves the other entries as they are.
    EXPECT_EQ(nullptr, archive.removeListener(0x200u));
    EXPECT_EQ(std::set<unsigned int>{0x181}, archive.registeredIds());
    EXPECT_EQ(&filed, archive.removeListener(0x181u));
    archive.addListener(&filed);
    archive.clear();
    EXPECT_EQ(nullptr, archive.getListener(0x181));
    EXPECT_TRUE(archive.registeredIds().empty());
}

// One refused call: name appears in the failure message, run makes the call, and logged is the
// text expected after "Assertion failed: ".
struct BadIdCase
{
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture; archive and listener are
    // passed in instead.
    void (*run)(Zub::CListenerArchive&, CRecordingListener&);
    const char* logged;
};

class ListenerArchiveBadIdTest : public ::testing::TestWithParam<BadIdCase>
{
};

// Identifiers of 800h and more have no slot: each call logs and touches
// nothing outside the table (ASan watches).
TEST_P(ListenerArchiveBadIdTest, LogsAndStaysInside)
{
    ParloTest::CDiagCapture log;
    Zub::CListenerArchive archive(nullptr);
    CRecordingListener wide(0x1000);
    // Creating a listener with 0x1000 logs an assertion of its own. Clearing leaves only what the
    // call under test writes.
    log.clear();
    GetParam().run(archive, wide);
    EXPECT_EQ(1, log.count(std::string("Assertion failed: ") + GetParam().logged)) << GetParam().name;
    EXPECT_TRUE(archive.registeredIds().empty());
}

// 0x800 is the first identifier without a slot; 0x900, 0xFFFF and the listener's 0x1000 lie
// further out. Where a call returns something, its lambda also checks that the result is false or
// null.
INSTANTIATE_TEST_SUITE_P(
    Checks, ListenerArchiveBadIdTest,
    ::testing::Values(
        BadIdCase{"add", [](Zub::CListenerArchive& a, CRecordingListener& l) { a.addListener(&l); },
                  "listener->getCanId() < 0x800"},
        BadIdCase{"add null", [](Zub::CListenerArchive& a, CRecordingListener&) { a.addListener(nullptr); },
                  "listener"},
        BadIdCase{"remove listener",
                  [](Zub::CListenerArchive& a, CRecordingListener& l) { EXPECT_FALSE(a.removeListener(&l)); },
                  "listener->getCanId() < 0x800"},
        BadIdCase{"contains",
                  [](Zub::CListenerArchive& a, CRecordingListener& l) { EXPECT_FALSE(a.containsListener(&l)); },
                  "listener->getCanId() < 0x800"},
        BadIdCase{"remove id",
                  [](Zub::CListenerArchive& a, CRecordingListener&) { EXPECT_EQ(nullptr, a.removeListener(0x800u)); },
                  "dwCanID < 0x800"},
        BadIdCase{"get", [](Zub::CListenerArchive& a, CRecordingListener&) { EXPECT_EQ(nullptr, a.getListener(0xFFFF)); },
                  "dwCanID < 0x800"},
        BadIdCase{"replace",
                  [](Zub::CListenerArchive& a, CRecordingListener& l) { EXPECT_EQ(nullptr, a.replaceListener(&l, 0x900)); },
                  "dwCanID < 0x800"}));

TEST(ListenerArchiveTest, FilterUpkeepAndReplacement)
{
    CFakeController controller;
    Zub::CCANopenBus bus;
    bus.setController(&controller);
    // a and c share 0x701 so that one can replace the other later. b has the lower identifier but
    // is added second, which makes the ascending order of the filters visible.
    CRecordingListener a(0x701), b(0x181), c(0x701);
    bus.addListener(a);
    bus.addListener(b);

    // Off: nothing reaches the controller.
    EXPECT_EQ(0, bus.updateRxFilters());
    EXPECT_TRUE(controller.calls.empty());

    // On, while disconnected: the whole set, ascending.
    bus.enableCANRxFilterSupport(true);
    EXPECT_EQ(0, bus.updateRxFilters());
    EXPECT_EQ((Strings{"add 181", "add 701"}), controller.calls);

    // Removal and clearing leave the controller's filters alone.
    controller.calls.clear();
    bus.removeListener(b);
    EXPECT_TRUE(controller.calls.empty());

    // Replacing: an empty slot asks nothing; an occupied one, connected,
    // drops the replaced listener's filter.
    Zub::CListenerArchive archive(&bus);
    // This second archive has a table of its own: a is filed on the bus, but slot 0x701 here is
    // still empty.
    archive.enableCANRxFilterSupport(true);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    // Drops whatever was recorded up to the connect, so that the next checks see the replacements
    // alone.
    controller.calls.clear();
    EXPECT_EQ(nullptr, archive.replaceListener(&a, 0x701));
    EXPECT_TRUE(controller.calls.empty());
    // The displaced listener is returned, which also shows that the first replacement had filled
    // the slot.
    EXPECT_EQ(&a, archive.replaceListener(&c, 0x701));
    EXPECT_EQ(Strings{"remove 701"}, controller.calls);
    // Replacing does not leave an identifier in this set, although the slot was in use.
    EXPECT_TRUE(archive.registeredIds().empty());
    bus.close();
}

TEST(ListenerArchiveTest, FailedFilterRemovalIsLoggedWithItsText)
{
    ParloTest::CDiagCapture log;
    CFakeController controller;
    Zub::CCANopenBus bus;
    bus.setController(&controller);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    // Set on the controller directly, so that there is a filter for 0x181 to remove.
    controller.addRxFilter(0x181);
    controller.removeResult = -770;
    Zub::CListenerArchive archive(&bus);
    archive.enableCANRxFilterSupport(true);
    CRecordingListener a(0x181);
    archive.addListener(&a);
    // The failing removal does not stop the replacement: a is still returned. The log gives the
    // code twice, as -770 and as the hexadecimal of its magnitude, 0x0302 = 3 * 256 + 2 = 770.
    EXPECT_EQ(&a, archive.replaceListener(nullptr, 0x181));
    EXPECT_EQ(1, log.countContaining("Removing CAN controller RX filter returned error  -770 0x0302 - "));
    bus.close();
}

// Appends its name and the frame's identifier to a list it shares with other receivers, so the
// order across receivers can be compared. It holds references only: the mutex and the list must
// outlive it.
class CReceiver : public sigslot::has_slots<sigslot::single_threaded>
{
public:
    CReceiver(std::mutex& mutex, std::vector<std::string>& order, const char* name)
        : m_mutex(mutex)
        , m_order(order)
        , m_name(name)
    {
    }
    // The buses' dispatch threads emit into it.
    ~CReceiver() override { disconnect_all(); }
    void onFrame(const Zub::CCANMsg& msg)
    {
        // Dispatch threads append here while the test thread polls the size.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_order.push_back(m_name + " " + std::to_string(msg.getID()));
    }

private:
    std::mutex& m_mutex;
    std::vector<std::string>& m_order;
    std::string m_name;
};

TEST(MsgEventDispatcherTest, ReceiversGetEveryFrameInConnectionOrder)
{
    ParloTest::CSimNetwork net;
    std::vector<std::string> rxOrder;
    std::vector<std::string> txOrder;
    std::mutex mutex;
    // Both receive slots write into one list to show their relative order; the sent frames get a
    // list of their own.
    CReceiver first(mutex, rxOrder, "first"), second(mutex, rxOrder, "second"), tx(mutex, txOrder, "tx");
    Zub::CMsgEventDispatcher dispatcher(&net.busB);
    // Connected before the network is, so that no frame can be missed, and in the order the test
    // expects later.
    dispatcher.rxMsgSignal.connect(&first, &CReceiver::onFrame);
    dispatcher.rxMsgSignal.connect(&second, &CReceiver::onFrame);
    dispatcher.txMsgSignal.connect(&tx, &CReceiver::onFrame);
    ASSERT_TRUE(net.connectBoth());

    ASSERT_EQ(0, net.busA.writeMsg(Zub::CCANMsg(0x5, 0)));
    ASSERT_EQ(0, net.busB.writeMsg(Zub::CCANMsg(0x6, 0)));
    // busB reads its own frame too (the simulated bus delivers to the writer).
    ASSERT_TRUE(OrxTest::waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        // Two receivers times two frames make four entries.
        return rxOrder.size() >= 4;
    }));
    // Closing ends the dispatch threads, so the lists can be read below without the mutex.
    net.busB.close();
    net.busA.close();
    EXPECT_EQ((Strings{"first 5", "second 5", "first 6", "second 6"}), rxOrder);
    // Only the frame busB wrote counts as sent there; 0x5 came from busA and was received.
    EXPECT_EQ(Strings{"tx 6"}, txOrder);
}

} // namespace
