// Remote devices, logical devices, their TxPDOs and EMCY listeners destroyed
// in either order while their frames are queued for "CAN Event" or still
// flow: nothing may reach a destroyed object (the sanitizer build watches).
#include "parlo/bus/CANopenBus.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/emcy/EmcyListener.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "tests/parlo/EventThreadHold.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/PeerNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using Zub::CCANMsg;
using Zub::CLogicalDevice;
using Zub::CRemoteDevice;

constexpr unsigned char NODE = 5;
constexpr unsigned int EMCY_ID = 0x80 + NODE;
constexpr unsigned int TPDO_ID = 0x180 + NODE;

// Counts the frames the master bus took in, after their listener saw them.
class CReceived
{
public:
    void onFrame(const CCANMsg&) { ++m_count; }
    unsigned int count() const { return m_count.load(); }

private:
    std::atomic<unsigned int> m_count{0};
};

// Node 5 as the master files it: the remote device with one logical device
// whose TxPDO listens on 185h, and its EMCY listener on 85h.
class DeviceLifetimeTest : public ::testing::Test
{
protected:
    DeviceLifetimeTest() : net({NODE}), device(new CRemoteDevice(NODE)), logical(new CLogicalDevice(device.get(), 0))
    {
    }

    void SetUp() override
    {
        net.master().setCANRxCallback(Zub::CCANopenBus::MsgCallback(&received, &CReceived::onFrame));
        ASSERT_TRUE(net.connect());
        net.master().addListener(*device);
        logical->createRemoteTxPDO(0);
        device->registerListenersToBus();
        ASSERT_NE(nullptr, net.master().listener(TPDO_ID));
        ASSERT_NE(nullptr, net.master().listener(EMCY_ID));
    }

    void TearDown() override
    {
        net.close();
        net.master().setCANRxCallback(Zub::CCANopenBus::MsgCallback());
    }

    // Frames of the node that the master has handed to their listeners.
    void sendFromNode(unsigned int id, unsigned int count)
    {
        const unsigned int target = received.count() + count;
        for (unsigned int i = 0; i < count; ++i) {
            CCANMsg frame(id, 8);
            frame[0] = static_cast<unsigned char>(i);
            frame[1] = 0x10;
            ASSERT_EQ(0, net.peer(0).send(frame));
        }
        ASSERT_TRUE(OrxTest::waitFor([&] { return received.count() >= target; }));
    }

    // Both kinds of frame waiting for "CAN Event" while fn destroys things.
    template <class Fn>
    void withFramesQueued(Fn fn)
    {
        ParloTest::CEventThreadHold hold(net.master());
        ASSERT_TRUE(hold.hold());
        sendFromNode(EMCY_ID, 20);
        sendFromNode(TPDO_ID, 20);
        fn();
        ASSERT_TRUE(hold.release());
    }

    // The node floods both kinds of frame while fn destroys things.
    template <class Fn>
    void withTraffic(Fn fn)
    {
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            for (unsigned int i = 0; !stop; ++i)
                net.peer(0).send(CCANMsg(i % 2 == 0 ? EMCY_ID : TPDO_ID, 8));
        });
        ASSERT_TRUE(OrxTest::waitFor([&] { return received.count() > 100; }));
        fn();
        const unsigned int after = received.count();
        ASSERT_TRUE(OrxTest::waitFor([&] { return received.count() > after + 100; }));
        stop = true;
        flood.join();
    }

    ParloTest::CPeerNetwork net;
    CReceived received;
    std::unique_ptr<CRemoteDevice> device;
    std::unique_ptr<CLogicalDevice> logical;
};

TEST_F(DeviceLifetimeTest, RemoteDeviceBeforeItsLogicalDeviceWithFramesQueued)
{
    withFramesQueued([this] {
        device.reset();
        EXPECT_EQ(nullptr, net.master().listener(EMCY_ID));
        EXPECT_EQ(nullptr, net.master().listener(TPDO_ID));
        EXPECT_EQ(nullptr, logical->CANopenNode());
    });
    logical.reset();
}

TEST_F(DeviceLifetimeTest, LogicalDeviceWithItsPdoBeforeTheRemoteDeviceWithFramesQueued)
{
    withFramesQueued([this] {
        logical.reset();
        EXPECT_EQ(nullptr, net.master().listener(TPDO_ID));
        EXPECT_EQ(0, device->numberOfLogicalDevices());
    });
    withFramesQueued([this] { device.reset(); });
}

TEST_F(DeviceLifetimeTest, RemoteDeviceBeforeItsLogicalDeviceWhileTheNodeFloods)
{
    withTraffic([this] { device.reset(); });
    withTraffic([this] { logical.reset(); });
}

TEST_F(DeviceLifetimeTest, LogicalDeviceBeforeTheRemoteDeviceWhileTheNodeFloods)
{
    withTraffic([this] { logical.reset(); });
    withTraffic([this] { device.reset(); });
}

// A logical device that goes while its node routes an EMCY to it: the node
// no longer reaches it once its destructor returns.
TEST_F(DeviceLifetimeTest, LogicalDeviceGoingWhileItsEmcysArrive)
{
    std::atomic<int> emcys{0};
    struct CSlot : sigslot::has_slots<>
    {
        explicit CSlot(std::atomic<int>& n) : n(n) {}
        // The master's dispatch thread emits into it.
        ~CSlot() override { disconnect_all(); }
        void onEmcy(const Zub::CEmcyMsg&) { ++n; }
        std::atomic<int>& n;
    } slot(emcys);
    logical->emcyReceived.connect(&slot, &CSlot::onEmcy);
    withTraffic([&] {
        ASSERT_TRUE(OrxTest::waitFor([&] { return emcys.load() > 10; }));
        logical.reset();
    });
}

// The standalone listener, taken off its bus or destroyed on it, with its
// frames queued.
TEST_F(DeviceLifetimeTest, EmcyListenerRemovedOrDestroyedWithFramesQueued)
{
    net.master().removeListener(*net.master().listener(EMCY_ID));
    for (const bool destroyWhileFiled : {false, true}) {
        SCOPED_TRACE(destroyWhileFiled ? "destroyed while filed" : "removed, then destroyed");
        std::unique_ptr<Zub::CEmcyListener> listener(new Zub::CEmcyListener(device.get()));
        net.master().addListener(*listener);
        withFramesQueued([&] {
            if (!destroyWhileFiled) {
                net.master().removeListener(*listener);
                EXPECT_EQ(nullptr, listener->getBus());
            }
            listener.reset();
            EXPECT_EQ(nullptr, net.master().listener(EMCY_ID));
        });
    }
}

} // namespace
