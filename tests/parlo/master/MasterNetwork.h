// A master node on a simulated CAN network with test peers on nodes 2 and 5
// and a remote device for each. Every frame on the network is recorded from
// a peer's bus, so frames stay visible while the master is disconnected.
// Members go bottom-up: the master (taking the devices off its bus) before
// the devices, the peers and the simulated bus.
#pragma once

#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/NetworkScanList.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/master/SimCANopenMaster.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/TestSdoServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ParloTest {

// "R1017/00" for an upload request, "W1017/00=0064" for an expedited download.
inline std::vector<std::string> sdoRequests(const std::vector<Zub::CCANMsg>& requests)
{
    std::vector<std::string> out;
    char buf[40];
    for (const auto& r : requests) {
        const unsigned char cmd = r[0] & 0xE0;
        const unsigned index = r[1] | r[2] << 8;
        if (cmd == 0x40)
            std::snprintf(buf, sizeof buf, "R%04X/%02X", index, r[3]);
        else if (cmd == 0x20)
            std::snprintf(buf, sizeof buf, "W%04X/%02X", index, r[3]);
        else
            continue;
        out.push_back(buf);
    }
    return out;
}

class MasterNetworkTest : public ::testing::Test
{
protected:
    static constexpr unsigned char NODE_A = 2;
    static constexpr unsigned char NODE_B = 5;
    static constexpr unsigned int GENEROUS_SDO_TIMEOUT_MS = 3000;

    MasterNetworkTest()
    {
        for (unsigned char id : {NODE_A, NODE_B}) {
            m_peers.emplace_back(new CTestSdoServer(m_simBus, id));
            m_peers.back()->setU32(0x1000, 0, 0x00020192u + id);
        }
        devA.reset(new Zub::CRemoteDevice(NODE_A));
        devB.reset(new Zub::CRemoteDevice(NODE_B));
        useMaster(new Zub::CSimCANopenMaster(&m_simBus));
    }

    // The master the test runs, in place of the one before (taken).
    void useMaster(Zub::CCANopenMaster* built)
    {
        master.reset(built);
        // Short cycles keep the NMT steps of the node quick.
        master->setProcessCycleTime(10);
        // The peers answer from their own threads, late on a loaded machine;
        // no test here is about a transfer's time-out.
        master->Bus()->setSdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP, GENEROUS_SDO_TIMEOUT_MS);
        master->Bus()->setSdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT, GENEROUS_SDO_TIMEOUT_MS);
    }

    void SetUp() override
    {
        for (auto& peer : m_peers)
            ASSERT_EQ(0, peer->connect());
    }

    void TearDown() override
    {
        master.reset();
        // Peers close before the simulated bus stops delivering.
        for (auto& peer : m_peers)
            peer->close();
    }

    CTestSdoServer& peerA() { return *m_peers[0]; }
    CTestSdoServer& peerB() { return *m_peers[1]; }
    Zub::CSimCanBus& simBus() { return m_simBus; }

    // Every frame on the network, as peer A received it.
    std::vector<std::string> frames() { return frameTexts(peerA().frames()); }
    std::size_t countFrames(const std::string& text)
    {
        const auto all = frames();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
    }
    std::size_t countId(unsigned int id)
    {
        std::size_t n = 0;
        for (const auto& f : peerA().frames())
            n += f.getID() == id ? 1 : 0;
        return n;
    }
    bool waitForFrame(const std::string& text)
    {
        return OrxTest::waitFor([&] { return countFrames(text) > 0; });
    }
    // Every frame written to the network before this call has reached peer
    // A once it returns true: the simulated bus delivers in writing order,
    // and peer B's marker frame (on an id no CANopen service uses) goes
    // behind them.
    bool waitForFramesInFlight()
    {
        static constexpr unsigned int MARKER_ID = 0x7FF;
        const std::size_t markers = countId(MARKER_ID);
        if (peerB().send(Zub::CCANMsg(MARKER_ID, 0)) != 0)
            return false;
        return OrxTest::waitFor([&] { return countId(MARKER_ID) > markers; });
    }
    bool waitForMasterState(unsigned char state)
    {
        return OrxTest::waitFor([&] { return master->getNmtState() == state; });
    }

    // A 16-bit object of the master read over the network by peer A.
    int readMasterU16(unsigned short index, unsigned char sub, unsigned short& value)
    {
        return peerA().bus().readObjDicEntry(127, 2000u, &value, 2, index, sub, true);
    }

    // The scan gives each node 20 ms to answer, which a loaded machine may
    // miss now and then: a few scans until the list holds the nodes expected.
    int scanFor(const std::set<unsigned char>& expected, Zub::INetworkScanEventHandler* handler = nullptr)
    {
        int result = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            result = master->scanNetwork(handler);
            if (result != 0 || scannedNodes() == expected)
                break;
        }
        return result;
    }
    std::set<unsigned char> scannedNodes()
    {
        std::set<unsigned char> ids;
        const Zub::CNetworkScanList* list = master->getRemoteDevList();
        for (int i = 0; i < list->count(); ++i)
            ids.insert(list->at(static_cast<unsigned char>(i))->nodeId());
        return ids;
    }

private:
    Zub::CSimCanBus m_simBus;
    std::vector<std::unique_ptr<CTestSdoServer>> m_peers;

protected:
    std::unique_ptr<Zub::CRemoteDevice> devA;
    std::unique_ptr<Zub::CRemoteDevice> devB;
    std::unique_ptr<Zub::CCANopenMaster> master;
};

} // namespace ParloTest
