/*
 * Follows an EMCY frame from a peer on the network through the listener into its device, and
 * separately an EMCY event from the bus into the stack event queue. The listener takes its
 * identifier from the node id of its device, keeps the latest error code and calls the device's
 * handleEmcy(). The network tests need the listener added to the connected bus first, and they
 * wait on the device's counter because frames arrive asynchronously.
 */
#include "parlo/emcy/EmcyListener.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/device/RemoteDevice.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/device/DeviceNetwork.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(EmcyListenerTest, ListensOnTheNodesDefaultIdentifier)
{
    Zub::CRemoteDevice node(5);
    Zub::CEmcyListener listener(&node);
    EXPECT_EQ(0x85u, listener.getCanId());
    EXPECT_EQ(Zub::CCANListener::EMCY, listener.getTypId());
    EXPECT_EQ(0, listener.getLastErrCode());
    node.setNodeId(12);
    listener.setDefaultCOBID();
    EXPECT_EQ(0x8Cu, listener.getCanId());
}

// Counts the EMCYs the device hands on, from "CAN Event".
class CCountingDevice : public Zub::CRemoteDevice
{
public:
    using Zub::CRemoteDevice::CRemoteDevice;
    // The code is stored before the counter goes up, so a test that has seen the new count also
    // sees its code.
    void handleEmcy(const Zub::CEmcyMsg& msg) override
    {
        lastCode = msg.emergencyErrorCode();
        ++count;
    }
    std::atomic<int> count{0};
    std::atomic<unsigned short> lastCode{0};
};

class EmcyListenerNetworkTest : public ::testing::Test
{
protected:
    EmcyListenerNetworkTest() : net({5}), node(5), listener(&node) {}
    void SetUp() override
    {
        ASSERT_TRUE(net.connect());
        net.master().addListener(listener);
    }
    void TearDown() override
    {
        net.master().removeListener(listener);
        net.close();
    }

    ParloTest::CPeerNetwork net;
    CCountingDevice node;
    Zub::CEmcyListener listener;
};

TEST_F(EmcyListenerNetworkTest, KeepsTheLatestMessageEvenFromShortFrames)
{
    Zub::CCANMsg full(0x85, 8);
    full[0] = 0x30;
    full[1] = 0x81;
    ASSERT_EQ(0, net.peer(0).send(full));
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.count == 1; }));
    EXPECT_EQ(0x8130, listener.getLastErrCode());
    EXPECT_EQ(0x8130, node.lastCode);

    // A short frame is read as eight bytes all the same.
    Zub::CCANMsg shortFrame(0x85, 2);
    shortFrame[0] = 0x00;
    shortFrame[1] = 0x10;
    ASSERT_EQ(0, net.peer(0).send(shortFrame));
    // Waiting on the device also covers the listener: the check below relies on the code being
    // kept before the message is handed on.
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.count == 2; }));
    EXPECT_EQ(0x1000, listener.getLastErrCode());
}

TEST(EmcyStackEventTest, EmcyEventCarriesNodeCodeAndFrame)
{
    ParloTest::CPeerNetwork net({});
    ASSERT_TRUE(net.connect());
    Zub::CRemoteDevice node(7);
    Zub::CEmcyMsg msg(0x8110, 0x11, 0x0504030201ull);
    msg.setID(0x87);
    net.master().notifyEmcyEvent(&node, msg);
    Zub::CStackEventData event;
    ASSERT_TRUE(net.master().readStackEventQueue(event));
    EXPECT_EQ(Zub::STACK_EVENT_EMCY, event.EventType);
    EXPECT_EQ(7u, event.Data1);
    EXPECT_EQ(0x8110u, event.Data2);
    EXPECT_EQ(0x87u, event.Msg.getID());
    // The manufacturer field fills bytes 3 to 7 low byte first, so its top byte 05 comes last.
    EXPECT_EQ(0x05, event.Msg[7]);

    ParloTest::CDiagCapture diag;
    // Without a device there is one diagnostic and no event.
    net.master().notifyEmcyEvent(nullptr, msg);
    EXPECT_FALSE(net.master().readStackEventQueue(event));
    EXPECT_EQ(1, diag.countContaining("pRemoteDevice"));
    net.close();
}

} // namespace
