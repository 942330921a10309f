// A local node's PDOs against the master's side on the simulated CAN
// network: a remote device with a logical device discovers them or writes
// its own configuration, its image follows the node's transmit PDOs, and
// its process data writes reach the node's receive PDOs.
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/ProcessDataImage.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "parlo/pdo/SlaveRxPDO.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "tests/parlo/device/DeviceNetwork.h"
#include "tests/parlo/device/RecordingDevice.h"
#include "tests/parlo/pdo/PdoTestNode.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace LocalPDOMasterTests {

using namespace Zub;
using ParloTest::CJournal;
using ParloTest::CPdoTestNode;

namespace {

constexpr unsigned char NODE = 5;

// A profile whose PDOs the host defines: RxPDO 0 with 6200h, 6411h and
// 6300h sub 1; TxPDO 0 with 6000h and 6401h sub 1, inhibit time and event
// timer as the test sets them.
class CHostPdoProfile : public ParloTest::CRecordingDevice
{
public:
    CHostPdoProfile(CRemoteDevice* node, CJournal& journal)
        : ParloTest::CRecordingDevice(node, 0, journal, "io")
    {
    }
    int rerunSetupPDOs() { return CLogicalDevice::setupPDOs(); }

    unsigned short inhibitTime = 0;
    unsigned short eventTimer = 0;

protected:
    int setupPDOs() override
    {
        if (!m_created) {
            m_created = true;
            CRemoteRxPDO* rx = createRemoteRxPDO(0);
            rx->mapProcessData(1, 0x6200, 1);
            rx->mapProcessData(2, 0x6411, 1);
            rx->mapProcessData(4, 0x6300, 1);
            CRemoteTxPDO* tx = createRemoteTxPDO(0);
            tx->mapProcessData(1, 0x6000, 1);
            tx->mapProcessData(2, 0x6401, 1);
            tx->setInhibitTime(inhibitTime);
            tx->setEventTimer_ms(eventTimer);
        }
        return CLogicalDevice::setupPDOs();
    }

private:
    bool m_created = false;
};

class LocalPDOMasterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        network.master().setCANTxCallback(CCANopenBus::MsgCallback(&sent, &ParloTest::CFrameRecorder::record));
        network.master().addListener(device);
        // A set-up by the host's own PDOs never switches to the bus's time-outs:
        // the node answers from this process, late when it is stalled.
        device.setSdoTransferTimeout(ParloTest::PEER_SDO_TIMEOUT_MS);
        ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    }
    void TearDown() override
    {
        device.removeListenersFromBus();
        network.master().removeListener(device);
        network.master().setCANTxCallback(CCANopenBus::MsgCallback());
        // No event of the device may still be on its way when it goes.
        network.master().close();
        profile.reset();
    }

    // The SDO requests of the master, as "R1400/01" and "W1400/01=C0000205".
    std::vector<std::string> accesses() { return ParloTest::sdoAccesses(sent.framesWithId(0x600u + NODE)); }
    bool accessed(const std::string& access)
    {
        const std::vector<std::string> all = accesses();
        return std::find(all.begin(), all.end(), access) != all.end();
    }
    // RxPDO frames the master sent.
    std::vector<std::string> rxPdoFrames() { return ParloTest::frameTexts(sent.framesWithId(0x205)); }

    // Set-up in the master node's order.
    void joinNetwork()
    {
        ASSERT_EQ(device.initCommParam(), 0);
        ASSERT_EQ(device.initGuarding(), 0);
        device.registerListenersToBus();
    }
    void startNode()
    {
        ASSERT_EQ(device.start(true), 0);
        ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 5; }));
    }
    CHostPdoProfile& hostProfile()
    {
        auto* host = new CHostPdoProfile(&device, journal);
        profile.reset(host);
        device.setInitPdoMappingFromDev(false);
        return *host;
    }

    // Drives the node's cycle in this thread from here on, on a stepped
    // clock for its first transmit PDO.
    void takeOverTheCycle()
    {
        node.stopProcessing();
        node.TxPDO(0)->setClock([this] { return now.load(); });
    }
    void cycleAt(std::uint64_t ms)
    {
        now = ms;
        node.process();
    }
    std::size_t tpdosSent() { return node.written(0x185).size(); }

    ParloTest::CLocalNodeNetwork network;
    CPdoTestNode& node = network.addNode<CPdoTestNode>(2, NODE);
    ParloTest::CFrameRecorder sent;
    CJournal journal;
    CRemoteDevice device{NODE};
    std::unique_ptr<CLogicalDevice> profile;
    std::atomic<std::uint64_t> now{10000};
};

} // namespace

TEST_F(LocalPDOMasterTest, DiscoveryReadsTheNodesPdosAndStopsAtTheFifth)
{
    ASSERT_EQ(node.TxPDO(0)->mapProcessData(CObjDicIndex(0x6000, 1)), 0);
    ASSERT_EQ(node.TxPDO(0)->mapProcessData(CObjDicIndex(0x6401, 1)), 0);
    ASSERT_EQ(node.RxPDO(0)->mapProcessData(CObjDicIndex(0x6200, 1)), 0);
    ASSERT_EQ(node.RxPDO(0)->mapProcessData(CObjDicIndex(0x6411, 1)), 0);
    ASSERT_EQ(node.TxPDO(0)->init(), 0);
    ASSERT_EQ(node.RxPDO(0)->init(), 0);
    profile.reset(new ParloTest::CRecordingDevice(&device, 0, journal, "io"));

    ASSERT_EQ(device.initCommParam(), 0);
    for (const char* read : {"R1403/01", "R1404/01", "R1803/01", "R1804/01", "R1600/02", "R1A00/02"})
        EXPECT_TRUE(accessed(read)) << read;
    EXPECT_FALSE(accessed("R1405/01")) << "1404h does not exist: the search ends there";
    EXPECT_FALSE(accessed("R1805/01"));
    EXPECT_EQ(profile->pdoList(CLogicalDevice::RX_PDO)->size(), 4);
    EXPECT_EQ(profile->pdoList(CLogicalDevice::TX_PDO)->size(), 4);
    CProcessDataImage* image = device.processDataImage();
    EXPECT_TRUE(image->containsProcDataEntry(0x6000, 1, CProcessDataImage::PROCDATA_INPUT));
    EXPECT_TRUE(image->containsProcDataEntry(0x6401, 1, CProcessDataImage::PROCDATA_INPUT));
    EXPECT_TRUE(image->containsProcDataEntry(0x6200, 1, CProcessDataImage::PROCDATA_OUTPUT));
    EXPECT_TRUE(image->containsProcDataEntry(0x6411, 1, CProcessDataImage::PROCDATA_OUTPUT));
}

TEST_F(LocalPDOMasterTest, HostSetupAcceptedPreOperationalRefusedOperational)
{
    CHostPdoProfile& host = hostProfile();
    host.inhibitTime = 1000;
    host.eventTimer = 500;
    ASSERT_EQ(device.initCommParam(), 0);

    CSlaveRxPDO* rx = node.RxPDO(0);
    EXPECT_TRUE(rx->isValid());
    EXPECT_EQ(rx->mappedObjectCount(), 3);
    EXPECT_EQ(rx->mappingValue(0), 0x62000108u);
    EXPECT_EQ(rx->mappingValue(1), 0x64110110u);
    EXPECT_EQ(rx->mappingValue(2), 0x63000120u);
    CSlaveTxPDO* txPdo = node.TxPDO(0);
    EXPECT_TRUE(txPdo->isValid());
    EXPECT_EQ(txPdo->mappedObjectCount(), 2);
    EXPECT_EQ(txPdo->mappingValue(0), 0x60000108u);
    EXPECT_EQ(txPdo->mappingValue(1), 0x64010110u);
    EXPECT_EQ(txPdo->inhibitTime_100us(), 1000);
    EXPECT_EQ(txPdo->eventTimer(), 500);
    EXPECT_EQ(txPdo->frame().getDataLen(), 3);

    startNode();
    EXPECT_EQ(host.rerunSetupPDOs(), -1054);
    EXPECT_TRUE(rx->isValid()) << "the refused configuration left the PDO as it was";
    EXPECT_EQ(rx->mappedObjectCount(), 3);
}

TEST_F(LocalPDOMasterTest, TxPdosFillTheImageThenOnlyChangesWithInhibitTimeAndEventTimer)
{
    CHostPdoProfile& host = hostProfile();
    host.inhibitTime = 1000; // 100 ms
    host.eventTimer = 500;
    joinNetwork();
    node.setValue(node.digitalIn, std::uint8_t(0x11));
    node.setValue(node.analogIn, std::uint16_t(0x2233));

    takeOverTheCycle();
    ASSERT_EQ(device.start(true), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] {
        cycleAt(10000);
        return node.getNmtState() == 5;
    }));
    ASSERT_EQ(tpdosSent(), 1u) << "sent on entry into operational";
    ASSERT_TRUE(OrxTest::waitFor([&] { return journal.size() >= 2; }));
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"io 6000/01", "io 6401/01"}));
    std::uint8_t digital = 0;
    std::uint16_t analog = 0;
    EXPECT_EQ(host.readProcData(&digital, 1, 0x6000, 1, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE), 0);
    EXPECT_EQ(host.readProcData(&analog, 2, 0x6401, 1, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE), 0);
    EXPECT_EQ(digital, 0x11);
    EXPECT_EQ(analog, 0x2233);

    // A change within the inhibit time waits for its end.
    node.setValue(node.analogIn, std::uint16_t(0x4455));
    cycleAt(10050);
    EXPECT_EQ(tpdosSent(), 1u);
    cycleAt(10100);
    EXPECT_EQ(tpdosSent(), 2u);
    ASSERT_TRUE(OrxTest::waitFor([&] { return journal.size() >= 3; }));
    EXPECT_EQ(journal.lines().back(), "io 6401/01") << "only the changed entry";

    // Unchanged data go again when the event timer runs out, and change
    // nothing in the image. The next change shows that both were handled.
    cycleAt(10599);
    EXPECT_EQ(tpdosSent(), 2u);
    cycleAt(10600);
    EXPECT_EQ(tpdosSent(), 3u);
    node.setValue(node.digitalIn, std::uint8_t(0x66));
    cycleAt(10700);
    EXPECT_EQ(tpdosSent(), 4u);
    ASSERT_TRUE(OrxTest::waitFor([&] { return journal.size() >= 4; }));
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"io 6000/01", "io 6401/01", "io 6401/01", "io 6000/01"}));
}

TEST_F(LocalPDOMasterTest, WriteProcDataReachesTheNodesRxPdoAndItsHook)
{
    CHostPdoProfile& host = hostProfile();
    joinNetwork();
    startNode();

    std::uint32_t value = 0x01020304;
    ASSERT_EQ(host.writeProcData(&value, 4, 0x6300, 1, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.value(node.guardedOut) == 0x01020304u; }));
    EXPECT_EQ(node.lastHookSource, 1) << "written by the receive PDO";
    EXPECT_EQ(rxPdoFrames().back(), "205#00 00 00 04 03 02 01");

    // The hook refuses this value; the marker that follows shows the frame was handled.
    value = CPdoTestNode::REFUSED_OUTPUT;
    ASSERT_EQ(host.writeProcData(&value, 4, 0x6300, 1, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN), 0);
    const std::uint8_t marker = 7;
    ASSERT_EQ(host.writeProcData(&marker, 1, 0x6200, 1, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.value(node.digitalOut) == 7; }));
    EXPECT_EQ(node.value(node.guardedOut), 0x01020304u);

    // Pre-operational: an SDO download, no receive PDO.
    ASSERT_EQ(device.setPreOperational(true), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 127; }));
    const std::size_t framesBefore = rxPdoFrames().size();
    value = 0x0A0B0C0D;
    ASSERT_EQ(host.writeProcData(&value, 4, 0x6300, 1, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN), 0);
    EXPECT_EQ(node.value(node.guardedOut), 0x0A0B0C0Du);
    EXPECT_EQ(node.lastHookSource, 0) << "written by SDO";
    EXPECT_EQ(rxPdoFrames().size(), framesBefore);
}

} // namespace LocalPDOMasterTests
