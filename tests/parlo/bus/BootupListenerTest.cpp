/*
 * Checks boot-up detection, in which one listener takes over node identifiers of a bus and hands
 * their frames on to the listeners it displaced. One test sends frames from a second bus over a
 * simulated CAN bus; the other works on the listener table alone, without connecting. Both file
 * listeners first, run detection over them, remove it and then check that the former listeners are
 * back in place.
 */
#include "parlo/bus/BootupListener.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/NodeIdList.h"
#include "tests/parlo/ParloFakes.h"
#include "tests/parlo/SimNetwork.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

using ParloTest::CRecordingListener;
using Zub::CCANMsg;

// Opens the protected boot-up detection steps.
class CDetectingBus : public Zub::CCANopenBus
{
public:
    using CCANopenBus::bootupListener;
    using CCANopenBus::removeBootupListener;
    using CCANopenBus::setupBootupListener;
};

TEST(BootupListenerTest, RecordsNodesAndForwardsToDisplacedListeners)
{
    Zub::CSimCanBus simBus;
    std::unique_ptr<Zub::CSimCanController> ca(new Zub::CSimCanController(&simBus));
    std::unique_ptr<Zub::CSimCanController> cb(new Zub::CSimCanController(&simBus));
    Zub::CCANopenBus sender;
    CDetectingBus bus;
    sender.setController(ca.get());
    bus.setController(cb.get());

    // Identifiers here are 0x700 plus the node id, so 0x705 stands for node 5. Node 127 lies just
    // past 0x77E, the last identifier checked as taken by detection, and keeps its own listener.
    CRecordingListener heartbeat5(0x705, Zub::CCANListener::NODE_STATE);
    CRecordingListener node127(0x77F, Zub::CCANListener::NODE_STATE);
    bus.addListener(heartbeat5);
    bus.addListener(node127);
    ASSERT_EQ(0, sender.connectToNetwork(Zub::BAUDRATE_500K));
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));

    bus.setupBootupListener();
    EXPECT_TRUE(bus.bootupListener()->isListening());
    EXPECT_EQ(bus.bootupListener(), bus.listener(0x701));
    EXPECT_EQ(bus.bootupListener(), bus.listener(0x77E));
    EXPECT_EQ(&node127, bus.listener(0x77F));
    bus.setupBootupListener(); // already listening: nothing changes

    CCANMsg bootup(0x705, 1);
    ASSERT_EQ(0, sender.writeMsg(bootup));
    ASSERT_EQ(0, sender.writeMsg(CCANMsg(0x77F, 1)));
    ASSERT_EQ(0, sender.writeMsg(CCANMsg(0x70A, 1)));
    // 0x70A was sent last, so node 10 showing up means that the frame of node 5 has been handled
    // too.
    ASSERT_TRUE(OrxTest::waitFor([&] {
        Zub::CNodeIdListBitfield found;
        bus.getDetectedNodeIdList(found);
        return found.containsId(10) && node127.count() == 1;
    }));
    bus.removeBootupListener();
    EXPECT_FALSE(bus.bootupListener()->isListening());

    Zub::CNodeIdListBitfield found;
    bus.getDetectedNodeIdList(found);
    EXPECT_TRUE(found.containsId(5));
    EXPECT_FALSE(found.containsId(127));
    // Nodes 5 and 10. The frame of node 127 was received but is not recorded.
    EXPECT_EQ(2, found.size());
    // This one frame came by forwarding, while the boot-up listener held the slot.
    EXPECT_EQ(1u, heartbeat5.count());
    EXPECT_EQ(&heartbeat5, bus.listener(0x705));
    // Nothing was filed here before detection, so removal leaves the slot empty.
    EXPECT_EQ(nullptr, bus.listener(0x70A));
    EXPECT_EQ(&node127, bus.listener(0x77F));

    // Back in place: the heartbeat listener gets its frames directly again.
    ASSERT_EQ(0, sender.writeMsg(bootup));
    ASSERT_TRUE(OrxTest::waitFor([&] { return heartbeat5.count() == 2; }));
    bus.close();
    sender.close();
}

TEST(BootupListenerTest, ListenerFiledDuringDetectionIsReplacedOnRemoval)
{
    CDetectingBus bus;
    CRecordingListener original(0x720), late(0x720);
    bus.addListener(original);
    bus.setupBootupListener();
    // Takes the slot from the boot-up listener in the middle of detection. Removal still restores
    // what stood there at setup, so late loses its place.
    bus.setListener(&late, 0x720);
    bus.removeBootupListener();
    EXPECT_EQ(&original, bus.listener(0x720));
    bus.removeBootupListener(); // not listening: nothing
    EXPECT_EQ(&original, bus.listener(0x720));
}

} // namespace
