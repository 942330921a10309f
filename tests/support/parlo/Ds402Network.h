// A CiA 402 drive twin on a local node and the master's side of it: the
// master bus of a CLocalNodeNetwork with a remote device for the twin's
// node id and profiles on it, joined as the master node joins a node
// (initCommParam, initGuarding, listeners on the bus) and started by NMT.
// The bus closes before the profiles and the device go, so no event of
// theirs is still on its way.
#pragma once

#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/slave/NmtSlave.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/Ds402TestDrive.h"
#include "tests/support/parlo/LocalNodeNetwork.h"
#include "tests/support/parlo/PeerSdoTimeouts.h"
#include "zub/PollingTimer.h"

#include <memory>
#include <utility>
#include <vector>

namespace ParloTest {

// Frames the master sends, stamped with the process clock's milliseconds
// when they left.
class CSentFrames : public CFrameRecorder
{
public:
    void stamp(const Zub::CCANMsg& frame)
    {
        Zub::CCANMsg stamped(frame);
        stamped.setTimestamp(static_cast<unsigned int>(Zub::CPollingTimer::getMilliSec()));
        record(stamped);
    }
};

template <class Twin = CDs402TestDrive>
class CDs402Network
{
public:
    static constexpr unsigned int TWIN_CYCLE_MS = 5;
    static constexpr unsigned int SDO_TIMEOUT_MS = PEER_SDO_TIMEOUT_MS;

    explicit CDs402Network(unsigned char nodeId = 5)
        : m_twin(m_network.addNode<Twin>(TWIN_CYCLE_MS, nodeId))
    {
        m_network.master().setCANTxCallback(Zub::CCANopenBus::MsgCallback(&m_sent, &CSentFrames::stamp));
    }

    ~CDs402Network()
    {
        // A twin still cycling would send into closing buses.
        m_twin.stopProcessing();
        if (m_device) {
            m_device->removeListenersFromBus();
            m_network.master().removeListener(*m_device);
        }
        m_network.master().setCANTxCallback(Zub::CCANopenBus::MsgCallback());
        m_network.master().close();
        m_profiles.clear();
        m_device.reset();
    }

    CDs402Network(const CDs402Network&) = delete;
    CDs402Network& operator=(const CDs402Network&) = delete;

    // Boots the twin to pre-operational.
    bool startTwin() { return m_network.startAndWaitForPreOperational(m_twin); }

    // The master's remote device for the twin (a module type, say).
    template <class Device = Zub::CRemoteDevice, class... Args>
    Device& addDevice(Args&&... args)
    {
        auto device = std::make_unique<Device>(m_twin.getNodeId(), std::forward<Args>(args)...);
        Device& result = *device;
        // Until the device joins, its transfers take its own time-out, not
        // the bus's: as generous, so a test that never joins (a firmware
        // download, thousands of segments) is not cut short by a late answer.
        result.setSdoTransferTimeout(SDO_TIMEOUT_MS);
        m_device = std::move(device);
        m_network.master().addListener(*m_device);
        return result;
    }

    // A profile on the remote device, owned here.
    template <class Profile, class... Args>
    Profile& addProfile(Args&&... args)
    {
        auto profile = std::make_unique<Profile>(m_device.get(), std::forward<Args>(args)...);
        Profile& result = *profile;
        m_profiles.push_back(std::move(profile));
        return result;
    }

    // The master node's order for a node that joins.
    int join()
    {
        int result = m_device->initCommParam();
        if (result != 0)
            return result;
        result = m_device->initGuarding();
        if (result != 0)
            return result;
        m_device->registerListenersToBus();
        return 0;
    }

    // NMT start; true once the twin is operational.
    bool startNode()
    {
        if (m_device->start(true) != 0)
            return false;
        return OrxTest::waitFor([&] { return m_twin.getNmtState() == Zub::CNmtSlave::OPERATIONAL; });
    }

    // Sends a frame as the twin's node does (its TxPDOs, its EMCY).
    int sendFromTwin(unsigned int canId, std::vector<std::uint8_t> bytes)
    {
        Zub::CCANMsg frame(canId, static_cast<unsigned char>(bytes.size()));
        for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
            frame[static_cast<unsigned char>(i)] = bytes[i];
        return m_network.busOf(m_twin).writeMsg(frame);
    }

    Twin& twin() { return m_twin; }
    Zub::CRemoteDevice& device() { return *m_device; }
    CLocalNodeNetwork& network() { return m_network; }
    // Frames the master sent (with the time they left), and frames it received.
    CSentFrames& sent() { return m_sent; }
    CFrameRecorder& received() { return m_network.recorder(); }

private:
    CLocalNodeNetwork m_network;
    Twin& m_twin;
    CSentFrames m_sent;
    std::unique_ptr<Zub::CRemoteDevice> m_device;
    std::vector<std::unique_ptr<Zub::CLogicalDevice>> m_profiles;
};

} // namespace ParloTest
