// A master-side profile object on a local node of the simulated CAN network:
// the remote device on the master's bus, the local twin cycling every 5 ms,
// the master's frames recorded, generous SDO time-outs (time-outs are tested
// on purpose only), and everything taken off the bus before it goes.
#pragma once

#include "parlo/bus/CANopenBus.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "tests/parlo/device/DeviceNetwork.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/EventRecorder.h"
#include "tests/support/parlo/LocalNodeNetwork.h"
#include "tests/support/parlo/PeerSdoTimeouts.h"
#include "zub/EventListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ParloTest {

class ProfileNetworkTest : public ::testing::Test
{
protected:
    static constexpr unsigned char NODE = 5;
    static constexpr unsigned int GENEROUS_TIMEOUT_MS = PEER_SDO_TIMEOUT_MS;
    // For a state the node reaches by itself.
    static constexpr unsigned int GENEROUS_WAIT_MS = 3000;
    static constexpr unsigned int CYCLE_MS = 5;
    // Apart from the default, so a test can tell which one a node is on.
    static constexpr unsigned int PREOP_TIMEOUT_MS = PEER_PREOP_SDO_TIMEOUT_MS;

    void SetUp() override
    {
        network.master().setCANTxCallback(Zub::CCANopenBus::MsgCallback(&sent, &CFrameRecorder::record));
        network.master().addListener(device);
        device.setSdoTransferTimeout(GENEROUS_TIMEOUT_MS);
    }
    void TearDown() override
    {
        device.removeListenersFromBus();
        if (network.master().isListenerRegistered(&device))
            network.master().removeListener(device);
        network.master().setCANTxCallback(Zub::CCANopenBus::MsgCallback());
        // No event of the device may still be on its way when it goes.
        network.master().close();
        profile.reset();
    }

    // The twin, added and booted to pre-operational.
    template <class Node, class... Args>
    Node& addTwin(Args&&... args)
    {
        Node& node = network.addNode<Node>(CYCLE_MS, NODE, std::forward<Args>(args)...);
        EXPECT_TRUE(network.startAndWaitForPreOperational(node));
        return node;
    }

    // The master node's set-up of the device: parameters, guarding, listeners.
    int joinNetwork()
    {
        const int result = device.initCommParam();
        device.initGuarding();
        device.registerListenersToBus();
        return result;
    }
    void startNode(Zub::CSlaveDevice& node)
    {
        ASSERT_EQ(device.start(true), 0);
        ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 5; }));
    }

    // The SDO requests of the master, as "R1400/01" and "W6206/01=FF".
    std::vector<std::string> accesses() { return sdoAccesses(sent.framesWithId(0x600u + NODE)); }
    bool accessed(const std::string& access)
    {
        const std::vector<std::string> all = accesses();
        return std::find(all.begin(), all.end(), access) != all.end();
    }
    std::size_t framesSent() { return sent.frames().size(); }

    template <class Profile>
    Profile& makeProfile()
    {
        auto* created = new Profile(&device);
        profile.reset(created);
        return *created;
    }

    CLocalNodeNetwork network;
    CFrameRecorder sent;
    Zub::CRemoteDevice device{NODE};
    std::unique_ptr<Zub::CLogicalDevice> profile;
};

} // namespace ParloTest
