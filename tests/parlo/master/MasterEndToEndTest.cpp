// One network's life on the simulated CAN bus: the master brings up nodes 2
// and 5 with their PDOs and heartbeats, starts them, produces SYNC, scans,
// reaches an LSS slave, and goes down and up again.
#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/NetworkScanList.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/guard/HeartbeatConsumer.h"
#include "parlo/lss/LSSMaster.h"
#include "parlo/master/SimCANopenMaster.h"
#include "parlo/pdo/PDO.h"
#include "parlo/pdo/PdoList.h"
#include "tests/parlo/device/RecordingDevice.h"
#include "tests/parlo/master/MasterNetwork.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/TestLssSlave.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

namespace {

using ParloTest::CJournal;
using ParloTest::CRecordingDevice;
using ParloTest::CTestSdoServer;
using Zub::CLogicalDevice;
namespace Nmt = Zub::NmtRequest;

const unsigned int LSS_IDENTITY[4] = {0x9A, 0x31234, 0x10002, 0x12345678};

class CScanRecorder : public Zub::INetworkScanEventHandler
{
public:
    void handleScanEvent(unsigned char nodeId, bool found) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_scanned;
        if (found)
            m_found.insert(nodeId);
    }
    std::set<unsigned char> found()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_found;
    }
    int scanned()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_scanned;
    }

private:
    std::mutex m_mutex;
    std::set<unsigned char> m_found;
    int m_scanned = 0;
};

using ParloTest::dataFrame;

// One RxPDO (control word) and one TxPDO (status word) per node, and a
// heartbeat every 50 ms.
void configureNode(CTestSdoServer& peer)
{
    const unsigned int id = peer.nodeId();
    peer.setU32(0x1400, 1, 0x200 + id);
    peer.setObject(0x1600, 0, {1});
    peer.setU32(0x1600, 1, 0x60400010);
    peer.setU32(0x1800, 1, 0x40000180 + id);
    peer.setObject(0x1A00, 0, {1});
    peer.setU32(0x1A00, 1, 0x60410010);
    peer.setU16(0x6040, 0, 0x0006);
    peer.setU16(0x6041, 0, 0x0231);
    peer.setU16(0x1017, 0, 50);
    peer.startHeartbeat(50);
}

class MasterEndToEndTest : public ParloTest::MasterNetworkTest
{
protected:
    MasterEndToEndTest()
        : logicalA(devA.get(), 0, journal, "A")
        , logicalB(devB.get(), 0, journal, "B")
    {
    }

    void SetUp() override
    {
        MasterNetworkTest::SetUp();
        configureNode(peerA());
        configureNode(peerB());
    }

    void TearDown() override
    {
        peerA().stopHeartbeat();
        peerB().stopHeartbeat();
        MasterNetworkTest::TearDown();
    }

    CJournal journal;
    CRecordingDevice logicalA;
    CRecordingDevice logicalB;
};

TEST_F(MasterEndToEndTest, NetworkComesUpRunsAndGoesDownAndUpAgain)
{
    // Up: every node pre-operational.
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, true));
    ASSERT_TRUE(waitForFrame("000#80 00"));
    // The master's own node takes NMT commands once it has booted.
    ASSERT_TRUE(waitForMasterState(127));

    // Node 2 joins with its set-up: PDOs, image, then guarding.
    ASSERT_EQ(0, master->addDevice(*devA, true));
    EXPECT_EQ((std::vector<std::string>{"R1400/01", "R1401/01", "R1600/00", "R1600/01", "R1800/01", "R1801/01",
                                        "R1A00/00", "R1A00/01", "R6040/00", "R6041/00", "R1017/00"}),
              ParloTest::sdoRequests(peerA().requests()));
    EXPECT_NE(nullptr, dynamic_cast<Zub::CHeartbeatConsumer*>(devA->nodeStateListener()));

    // Node 5 joins bare and is set up with all registered nodes.
    ASSERT_EQ(0, master->addDevice(*devB, false));
    EXPECT_TRUE(peerB().requests().empty());
    ASSERT_EQ(0, master->initCommParamFromNetwork());
    for (CLogicalDevice* logical : {static_cast<CLogicalDevice*>(&logicalA), static_cast<CLogicalDevice*>(&logicalB)}) {
        EXPECT_EQ(1, logical->pdoList(CLogicalDevice::RX_PDO)->size());
        EXPECT_EQ(1, logical->pdoList(CLogicalDevice::TX_PDO)->size());
    }
    EXPECT_NE(nullptr, dynamic_cast<Zub::CHeartbeatConsumer*>(devB->nodeStateListener()));

    // START: both nodes and the master operational, as their heartbeats say.
    ASSERT_EQ(0, master->broadcastNMTRequest(Nmt::NMT_START));
    EXPECT_TRUE(OrxTest::waitFor([&] { return devA->isNmtOperational(); })) << int(devA->getNodeState());
    EXPECT_TRUE(OrxTest::waitFor([&] { return devB->isNmtOperational(); })) << int(devB->getNodeState());
    EXPECT_TRUE(waitForMasterState(5)) << int(master->getNmtState());
    // A TxPDO of node 5 reaches its logical device through the master's bus.
    ASSERT_EQ(0, peerB().send(dataFrame(0x185, {0x37, 0x02})));
    ASSERT_TRUE(OrxTest::waitFor([&] { return journal.size() >= 1; }));
    EXPECT_EQ((std::vector<std::string>{"B 6041/00"}), journal.lines());

    // SYNC every period.
    master->enableSync(20);
    EXPECT_TRUE(OrxTest::waitFor([&] { return countFrames("080#") >= 5; }));

    // The scan finds both nodes and the master, which answers its own probe.
    CScanRecorder scan;
    ASSERT_EQ(0, scanFor({NODE_A, NODE_B, 127}, &scan));
    EXPECT_EQ(0, scan.scanned() % 128);
    EXPECT_EQ((std::set<unsigned char>{NODE_A, NODE_B, 127}), scan.found());
    const Zub::CNetworkScanList* list = master->getRemoteDevList();
    ASSERT_EQ(3, list->count());
    EXPECT_EQ(0x00020194u, unsigned(list->find(NODE_A)->deviceType()));
    // The devices' own SDO clients are back in their places.
    EXPECT_EQ(devA.get(), master->Bus()->listener(0x582));
    EXPECT_EQ(devB.get(), master->Bus()->listener(0x585));

    // The LSS master reaches an LSS slave: requests on 7E5h, answers on 7E4h.
    ParloTest::CTestLssSlave lssSlave(peerB().bus(), LSS_IDENTITY, 9);
    Zub::CLSSMaster* lss = master->LSSMaster();
    ASSERT_EQ(0, lss->switchToStateConfigurationGlobal());
    ASSERT_TRUE(OrxTest::waitFor([&] { return lssSlave.inConfiguration(); }));
    unsigned char lssNodeId = 0;
    ASSERT_EQ(0, lss->inquireNodeId(lssNodeId));
    EXPECT_EQ(9, lssNodeId);
    EXPECT_EQ("7E5#5E 00 00 00 00 00 00 00", ParloTest::frameText(lssSlave.requests().back()));
    EXPECT_TRUE(waitForFrame("7E4#5E 09 00 00 00 00 00 00"));
    ASSERT_EQ(0, lss->switchToStateWaitingGlobal());

    // Node 2 leaves; the network goes down and comes up again.
    master->removeDevice(*devA);
    EXPECT_EQ(nullptr, master->getDevice(NODE_A));
    EXPECT_EQ(nullptr, devA->getBus());
    EXPECT_EQ(0, master->disconnect());
    EXPECT_FALSE(master->isProcessing());
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, true));
    EXPECT_TRUE(master->isProcessing());
    EXPECT_TRUE(OrxTest::waitFor([&] { return countFrames("000#80 00") == 2; }));
    EXPECT_TRUE(waitForMasterState(127));
    unsigned int deviceType = 0;
    EXPECT_EQ(0, devB->getDeviceType(deviceType));
    EXPECT_EQ(0x00020197u, deviceType);

    // Destroyed while connected: node 5 is taken off the bus that goes.
    master.reset();
    EXPECT_EQ(nullptr, devB->getBus());
}

} // namespace
