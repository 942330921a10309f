// A remote device on node 5 of a simulated network with a test peer, as the
// master node files it: the device's SDO client on the bus, what the master
// writes recorded, everything taken off the bus before the device goes.
#pragma once

#include "parlo/bus/CANopenBus.h"
#include "parlo/device/RemoteDevice.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/PeerNetwork.h"
#include "tests/support/parlo/PeerSdoTimeouts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ParloTest {

// Frames the master writes, from the bus's transmit callback.
class CTxRecorder
{
public:
    void onTx(const Zub::CCANMsg& msg)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(msg);
    }
    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return frameTexts(m_frames);
    }
    // Frames other than SDO requests and NMT commands: the PDOs sent.
    std::vector<std::string> pdoTexts()
    {
        std::vector<std::string> out;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& f : m_frames)
            if (f.getID() != 0 && (f.getID() & ~0x7Fu) != 0x600)
                out.push_back(frameText(f));
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<Zub::CCANMsg> m_frames;
};

// "R6040/00" for an upload request, "W1400/01=80000205" for an expedited
// download, in the order the peer received them.
inline std::vector<std::string> sdoAccesses(const std::vector<Zub::CCANMsg>& requests)
{
    std::vector<std::string> out;
    char buf[40];
    for (const auto& r : requests) {
        const unsigned char cmd = r[0] & 0xE0;
        const unsigned index = r[1] | r[2] << 8;
        if (cmd == 0x40) {
            std::snprintf(buf, sizeof buf, "R%04X/%02X", index, r[3]);
        } else if (cmd == 0x20) {
            const unsigned value = r[4] | r[5] << 8 | r[6] << 16 | unsigned(r[7]) << 24;
            const unsigned size = (r[0] & 0x01) ? 4 - ((r[0] >> 2) & 3) : 4;
            const unsigned mask = size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
            std::snprintf(buf, sizeof buf, "W%04X/%02X=%0*X", index, r[3], int(size * 2), value & mask);
        } else {
            continue;
        }
        out.push_back(buf);
    }
    return out;
}

class DeviceNetworkTest : public ::testing::Test
{
protected:
    static constexpr unsigned int GENEROUS_TIMEOUT_MS = PEER_SDO_TIMEOUT_MS;

    explicit DeviceNetworkTest(unsigned char nodeId = 5)
        : net({5})
        , device(new Zub::CRemoteDevice(nodeId))
    {
    }

    void SetUp() override
    {
        net.master().setCANTxCallback(Zub::CCANopenBus::MsgCallback(&tx, &CTxRecorder::onTx));
        ASSERT_TRUE(net.connect());
        net.master().addListener(*device);
        // As generous as the bus's time-outs: answers may be slow on a loaded
        // machine; time-outs are tested on purpose only.
        device->setSdoTransferTimeout(GENEROUS_TIMEOUT_MS);
    }
    void TearDown() override
    {
        if (device)
            device->removeListenersFromBus();
        if (device && net.master().isListenerRegistered(device.get()))
            net.master().removeListener(*device);
        net.master().setCANTxCallback(Zub::CCANopenBus::MsgCallback());
        // No event of the device may still be on its way when it goes.
        net.close();
    }

    CTestSdoServer& peer() { return net.peer(0); }
    std::vector<std::string> accesses() { return sdoAccesses(peer().requests()); }

    CPeerNetwork net;
    CTxRecorder tx;
    std::unique_ptr<Zub::CRemoteDevice> device;
};

} // namespace ParloTest
