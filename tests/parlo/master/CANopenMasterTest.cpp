#include "parlo/master/CANopenMaster.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/NetworkScanList.h"
#include "parlo/bus/NodeIdList.h"
#include "parlo/controller/sim/SimCanController.h"
#include "parlo/device/ProcessDataImage.h"
#include "parlo/guard/HeartbeatConsumer.h"
#include "parlo/guard/NodeStateListener.h"
#include "parlo/lss/LSSMaster.h"
#include "parlo/master/Win32CANopenMaster.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/master/MasterNetwork.h"
#include "tests/support/parlo/RateRefusingCanController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

using ParloTest::MasterNetworkTest;
using Zub::CCANopenMaster;
using Zub::CRemoteDevice;
namespace Nmt = Zub::NmtRequest;

// Long enough for several SYNC periods and process cycles to show up when
// they wrongly still run.
void quietPeriod()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

TEST(CANopenMasterTest, BuiltWithoutArgumentsIsNode127WithAnEmptyTable)
{
    CCANopenMaster master;
    EXPECT_EQ(127, CCANopenMaster::DEFAULT_MASTER_NODE_ID);
    EXPECT_EQ(127, master.getNodeId());
    ASSERT_NE(nullptr, master.Bus());
    EXPECT_EQ(nullptr, master.Bus()->CANController());
    EXPECT_FALSE(master.Bus()->isConnected());
    EXPECT_FALSE(master.isProcessing());
    for (unsigned int id = 0; id <= 127; ++id)
        EXPECT_EQ(nullptr, master.getDevice(static_cast<unsigned char>(id))) << id;
    EXPECT_TRUE(master.registeredNodes()->isEmpty());
    EXPECT_EQ(0, master.getRemoteDevList()->count());
    // The SDO server of node 127 and the LSS master listen on the bus.
    EXPECT_EQ(&master, master.Bus()->listener(0x67F));
    EXPECT_EQ(master.LSSMaster(), master.Bus()->listener(0x7E4));
    // Never connected: nothing to close.
    EXPECT_EQ(0, master.disconnect());
}

TEST(CANopenMasterTest, MasterOnAGivenControllerTakesItAndConnectsThroughIt)
{
    Zub::CSimCanBus simBus;
    auto* controller = new Zub::CSimCanController(&simBus);
    {
        Zub::CWin32CANopenMaster master(controller);
        EXPECT_EQ(controller, master.Bus()->CANController());
        ASSERT_EQ(0, master.connect(Zub::BAUDRATE_125K, false));
        EXPECT_TRUE(controller->isOpen());
        EXPECT_EQ(Zub::BAUDRATE_125K, controller->getBaudRate());
        EXPECT_EQ(0, master.disconnect());
        // The bus keeps a controller it was given across its closing.
        EXPECT_EQ(controller, master.Bus()->CANController());
    }
    // The master deleted it: the simulated bus has no controller left.
    EXPECT_EQ(0u, simBus.controllerCount());
    Zub::CWin32CANopenMaster withoutController;
    EXPECT_EQ(nullptr, withoutController.Bus()->CANController());
}

class CANopenMasterNetworkTest : public MasterNetworkTest
{
};

TEST_F(CANopenMasterNetworkTest, ConnectPutsTheNetworkPreOperationalAndKeepsTheBitRate)
{
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, true));
    EXPECT_TRUE(master->Bus()->isConnected());
    EXPECT_TRUE(master->isProcessing());
    ASSERT_TRUE(waitForFrame("000#80 00"));
    // The node boots on its device thread and answers for itself.
    ASSERT_TRUE(waitForFrame("77F#00"));
    ASSERT_TRUE(waitForMasterState(127));
    unsigned short kbit = 0;
    ASSERT_EQ(0, readMasterU16(0x2001, 0, kbit));
    EXPECT_EQ(500, kbit);

    // A second connect fails; only the node's bit rate takes the new value.
    EXPECT_EQ(-16, master->connect(Zub::BAUDRATE_250K, true));
    ASSERT_EQ(0, readMasterU16(0x2001, 0, kbit));
    EXPECT_EQ(250, kbit);
    EXPECT_EQ(1u, countFrames("000#80 00"));
    // A code that names no rate counts as 1000 kbit/s.
    EXPECT_EQ(-16, master->connect(Zub::eBaudRate(10), false));
    ASSERT_EQ(0, readMasterU16(0x2001, 0, kbit));
    EXPECT_EQ(1000, kbit);
}

TEST_F(CANopenMasterNetworkTest, ConnectWithoutTheFlagSendsNoNmtCommand)
{
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    ASSERT_TRUE(waitForMasterState(127));
    ASSERT_TRUE(waitForFrame("77F#00"));
    EXPECT_EQ(0u, countId(0));
}

TEST_F(CANopenMasterNetworkTest, DisconnectStopsEverythingAndConnectStartsItAgain)
{
    master->setHeartbeatTimeMsecs(20);
    ASSERT_EQ(0, master->addDevice(*devB, false));
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, true));
    master->enableSync(20);
    ASSERT_TRUE(waitForFrame("77F#7F"));
    ASSERT_TRUE(OrxTest::waitFor([&] { return countId(0x80) >= 2; }));

    EXPECT_EQ(0, master->disconnect());
    EXPECT_FALSE(master->Bus()->isConnected());
    // The bus's closing stopped the device thread.
    EXPECT_FALSE(master->isProcessing());
    const std::size_t sync = countId(0x80);
    const std::size_t heartbeats = countId(0x77F);
    quietPeriod();
    EXPECT_EQ(sync, countId(0x80));
    EXPECT_EQ(heartbeats, countId(0x77F));
    // Devices stay registered and filed.
    EXPECT_EQ(devB.get(), master->getDevice(NODE_B));
    EXPECT_EQ(devB.get(), master->Bus()->listener(0x585));
    EXPECT_EQ(0, master->disconnect());

    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    EXPECT_TRUE(master->isProcessing());
    // The node runs its cycle again: a START reaches its NMT slave.
    ASSERT_EQ(0, master->broadcastNMTRequest(Nmt::NMT_START));
    EXPECT_TRUE(waitForMasterState(5));
    unsigned int deviceType = 0;
    EXPECT_EQ(0, devB->getDeviceType(deviceType));
    EXPECT_EQ(0x00020197u, deviceType);
}

TEST_F(CANopenMasterNetworkTest, BroadcastReachesNodesDevicesAndTheMasterItself)
{
    // Without any device the frame still goes out and the master follows it.
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    ASSERT_TRUE(waitForMasterState(127));
    ASSERT_EQ(0, master->broadcastNMTRequest(Nmt::NMT_START));
    ASSERT_TRUE(waitForFrame("000#01 00"));
    EXPECT_TRUE(waitForMasterState(5));
    EXPECT_TRUE(OrxTest::waitFor([&] { return peerA().nmtState() == 5 && peerB().nmtState() == 5; }));

    // A device under the master's own id is not told.
    CRemoteDevice atMasterId(127);
    ASSERT_EQ(0, master->addDevice(*devA, false));
    ASSERT_EQ(0, master->addDevice(atMasterId, false));
    const unsigned char atMasterBefore = atMasterId.nodeStateListener()->getDesiredNodeState();
    ASSERT_EQ(0, master->broadcastNMTRequest(Nmt::NMT_STOP));
    EXPECT_EQ(Zub::NMT_STATE_STOPPED, devA->nodeStateListener()->getDesiredNodeState());
    EXPECT_EQ(atMasterBefore, atMasterId.nodeStateListener()->getDesiredNodeState());
    EXPECT_TRUE(waitForMasterState(4));
    master->removeDevice(atMasterId);

    // A failed send tells nobody.
    ASSERT_EQ(0, master->disconnect());
    EXPECT_EQ(-819, master->broadcastNMTRequest(Nmt::NMT_START));
    EXPECT_EQ(Zub::NMT_STATE_STOPPED, devA->nodeStateListener()->getDesiredNodeState());
}

TEST_F(CANopenMasterNetworkTest, AddDeviceWithoutTheFlagOnlyFilesIt)
{
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    ASSERT_EQ(0, master->addDevice(*devB, false));
    EXPECT_TRUE(peerB().requests().empty());
    EXPECT_EQ(devB.get(), master->getDevice(NODE_B));
    EXPECT_EQ(master->Bus(), devB->getBus());
    EXPECT_EQ(devB.get(), master->Bus()->listener(0x585));
    EXPECT_EQ(devB->nodeStateListener(), master->Bus()->listener(0x705));
    EXPECT_NE(nullptr, master->Bus()->listener(0x85));
    EXPECT_TRUE(master->registeredNodes()->containsId(NODE_B));
    EXPECT_EQ(nullptr, master->getDevice(NODE_A));
}

TEST_F(CANopenMasterNetworkTest, AddDeviceWithTheFlagSetsUpCommunicationThenGuarding)
{
    peerB().setU16(0x1017, 0, 100);
    devB->processDataImage()->addOutputProcessData(2, 0x6040, 0);
    peerB().setU16(0x6040, 0, 6);
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    ASSERT_EQ(0, master->addDevice(*devB, true));
    EXPECT_EQ((std::vector<std::string>{"R6040/00", "R1017/00"}), ParloTest::sdoRequests(peerB().requests()));
    EXPECT_TRUE(devB->isInitialized());
    auto* consumer = dynamic_cast<Zub::CHeartbeatConsumer*>(devB->nodeStateListener());
    ASSERT_NE(nullptr, consumer);
    EXPECT_EQ(consumer, master->Bus()->listener(0x705));
}

TEST_F(CANopenMasterNetworkTest, DeviceWhoseSetUpFailsIsRegisteredAllTheSame)
{
    peerB().setU16(0x1017, 0, 100);
    devB->processDataImage()->addOutputProcessData(2, 0x6040, 0);
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    EXPECT_EQ(-1036, master->addDevice(*devB, true));
    // Guarding is not set up after the failure.
    EXPECT_EQ((std::vector<std::string>{"R6040/00"}), ParloTest::sdoRequests(peerB().requests()));
    EXPECT_EQ(nullptr, dynamic_cast<Zub::CHeartbeatConsumer*>(devB->nodeStateListener()));
    EXPECT_EQ(devB.get(), master->getDevice(NODE_B));
    EXPECT_TRUE(master->registeredNodes()->containsId(NODE_B));
    EXPECT_EQ(devB->nodeStateListener(), master->Bus()->listener(0x705));
}

TEST_F(CANopenMasterNetworkTest, NodeIdsAbove127AreRefusedAndLeaveTheTableAlone)
{
    CRemoteDevice beyond(200);
    ParloTest::CDiagCapture diag;
    EXPECT_EQ(-513, master->addDevice(beyond, true));
    EXPECT_EQ(1, diag.countContaining("Assertion failed: rDev.getNodeId() <= 127"));
    EXPECT_EQ(nullptr, beyond.getBus());
    EXPECT_TRUE(master->registeredNodes()->isEmpty());
    EXPECT_TRUE(peerA().requests().empty());

    master->removeDevice(beyond);
    EXPECT_EQ(1, diag.countContaining("Assertion failed: rDevice.getNodeId() <= 127"));
    EXPECT_EQ(nullptr, master->getDevice(128));
    EXPECT_EQ(-513, master->initCommParamFromNetwork(130));
    EXPECT_EQ(2, diag.countContaining("Assertion failed: NodeId <= 127"));
}

TEST_F(CANopenMasterNetworkTest, DeviceAddedUnderATakenIdReplacesTheOldOne)
{
    CRemoteDevice first(NODE_B);
    ASSERT_EQ(0, master->addDevice(first, false));
    ParloTest::CDiagCapture diag;
    ASSERT_EQ(0, master->addDevice(*devB, false));
    EXPECT_EQ(1, diag.countContaining("Assertion failed: !m_pDevices[rDev.getNodeId()]"));
    EXPECT_EQ(devB.get(), master->getDevice(NODE_B));
    // The old device left the bus with its listeners.
    EXPECT_EQ(nullptr, first.getBus());
    EXPECT_EQ(nullptr, first.nodeStateListener()->getBus());
    EXPECT_EQ(devB.get(), master->Bus()->listener(0x585));
    EXPECT_EQ(devB->nodeStateListener(), master->Bus()->listener(0x705));

    // Adding the same device again keeps it.
    ASSERT_EQ(0, master->addDevice(*devB, false));
    EXPECT_EQ(devB.get(), master->Bus()->listener(0x585));
    EXPECT_EQ(1, master->registeredNodes()->size());
}

TEST_F(CANopenMasterNetworkTest, RemovedDeviceLeavesTheBusAndTheRegisteredNodes)
{
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    ASSERT_EQ(0, master->addDevice(*devA, false));
    ASSERT_EQ(0, master->addDevice(*devB, false));
    master->removeDevice(*devB);
    EXPECT_EQ(nullptr, master->getDevice(NODE_B));
    EXPECT_EQ(nullptr, devB->getBus());
    EXPECT_EQ(nullptr, master->Bus()->listener(0x585));
    EXPECT_EQ(nullptr, master->Bus()->listener(0x705));
    EXPECT_FALSE(master->registeredNodes()->containsId(NODE_B));
    // The walk over the registered nodes does not stop at the removed one.
    EXPECT_EQ(0, master->initCommParamFromNetwork());
    EXPECT_TRUE(devA->isInitialized());
    EXPECT_EQ(-19, master->initCommParamFromNetwork(NODE_B));

    // A device that sits on another bus is left where it is.
    Zub::CCANopenBus other;
    other.addListener(*devA);
    master->removeDevice(*devA);
    EXPECT_EQ(devA.get(), master->getDevice(NODE_A));
    other.removeListener(*devA);
    master->Bus()->addListener(*devA);
    EXPECT_EQ(0, master->removeAllDevices());
    EXPECT_EQ(nullptr, master->getDevice(NODE_A));
    EXPECT_EQ(nullptr, devA->getBus());
    EXPECT_TRUE(master->registeredNodes()->isEmpty());
}

TEST_F(CANopenMasterNetworkTest, InitialisingAllNodesStopsAtTheFirstFailure)
{
    EXPECT_EQ(0, master->initCommParamFromNetwork());
    EXPECT_EQ(-19, master->initCommParamFromNetwork(NODE_A));

    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    devA->processDataImage()->addOutputProcessData(2, 0x6040, 0);
    ASSERT_EQ(0, master->addDevice(*devA, false));
    ASSERT_EQ(0, master->addDevice(*devB, false));
    ParloTest::CDiagCapture diag;
    EXPECT_EQ(-1036, master->initCommParamFromNetwork());
    EXPECT_GE(diag.countContaining("Return code  -1036 0x040c"), 2);
    EXPECT_TRUE(peerB().requests().empty());
    EXPECT_FALSE(devB->isInitialized());

    peerA().setU16(0x6040, 0, 6);
    EXPECT_EQ(0, master->initCommParamFromNetwork());
    EXPECT_TRUE(devA->isInitialized());
    EXPECT_TRUE(devB->isInitialized());
}

TEST_F(CANopenMasterNetworkTest, SecondSyncReplacesTheFirstAndDisableStopsIt)
{
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    master->enableSync(20);
    ASSERT_TRUE(OrxTest::waitFor([&] { return countId(0x80) >= 3; }));
    // A slow producer sends once now and not again for a minute; the fast
    // one must be gone. Each producer has sent its frames when the call
    // that ends it returns; those still on their way are counted first.
    const std::size_t before = countId(0x80);
    master->enableSync(60000);
    ASSERT_TRUE(waitForFramesInFlight());
    const std::size_t once = countId(0x80);
    EXPECT_GT(once, before);
    quietPeriod();
    EXPECT_EQ(once, countId(0x80));

    master->enableSync(20);
    ASSERT_TRUE(OrxTest::waitFor([&] { return countId(0x80) >= once + 2; }));
    master->disableSync();
    ASSERT_TRUE(waitForFramesInFlight());
    const std::size_t stopped = countId(0x80);
    quietPeriod();
    EXPECT_EQ(stopped, countId(0x80));
    master->disableSync();
}

TEST_F(CANopenMasterNetworkTest, ScanStartsFromAnEmptyList)
{
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, false));
    ASSERT_TRUE(waitForMasterState(127));
    ASSERT_EQ(0, scanFor({NODE_A, NODE_B, 127}));
    EXPECT_EQ((std::set<unsigned char>{NODE_A, NODE_B, 127}), scannedNodes());

    // Node 5 goes silent: the next scan no longer lists it.
    peerB().close();
    ASSERT_EQ(0, scanFor({NODE_A, 127}));
    EXPECT_EQ((std::set<unsigned char>{NODE_A, 127}), scannedNodes());
    EXPECT_EQ(2, master->getRemoteDevList()->count());
}

TEST_F(CANopenMasterNetworkTest, DevicesOutlivingTheMasterAreTakenOffItsBus)
{
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, true));
    ASSERT_EQ(0, master->addDevice(*devA, false));
    ASSERT_EQ(0, master->addDevice(*devB, false));
    master->enableSync(20);
    master.reset();
    EXPECT_EQ(nullptr, devA->getBus());
    EXPECT_EQ(nullptr, devB->getBus());
    EXPECT_EQ(nullptr, devB->nodeStateListener()->getBus());
    // The devices go after the master without touching its bus.
    devA.reset();
    devB.reset();
}

} // namespace

namespace {

// A device that goes before its master leaves the master's table: the
// master's broadcasts, its table and its own end never reach it again,
// while its node keeps sending.
TEST_F(CANopenMasterNetworkTest, DevicesGoingBeforeTheMasterLeaveItsTable)
{
    ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, true));
    ASSERT_EQ(0, master->addDevice(*devA, false));
    ASSERT_EQ(0, master->addDevice(*devB, false));
    std::atomic<bool> stop{false};
    std::thread traffic([&] {
        while (!stop) {
            peerA().send(Zub::CCANMsg(0x80 + NODE_A, 8));
            peerB().send(Zub::CCANMsg(0x700 + NODE_B, 1));
            std::this_thread::yield();
        }
    });
    devA.reset();
    EXPECT_EQ(nullptr, master->getDevice(NODE_A));
    EXPECT_FALSE(master->registeredNodes()->containsId(NODE_A));
    EXPECT_EQ(nullptr, master->Bus()->listener(0x580 + NODE_A));
    EXPECT_EQ(nullptr, master->Bus()->listener(0x80 + NODE_A));
    EXPECT_EQ(devB.get(), master->getDevice(NODE_B));
    EXPECT_EQ(0, master->broadcastNMTRequest(Nmt::NMT_START));
    EXPECT_EQ(-19, master->initCommParamFromNetwork(NODE_A));
    stop = true;
    traffic.join();
    // Local objects in reverse order: the device declared after its master.
    {
        Zub::CSimCANopenMaster local(&simBus());
        Zub::CRemoteDevice localDevice(NODE_A);
        ASSERT_EQ(0, local.connect(Zub::BAUDRATE_500K, false));
        ASSERT_EQ(0, local.addDevice(localDevice, false));
    }
}

// A master on a controller that refuses a rate, its transmit PDO 1 sending
// object 6000h sub 1.
class CANopenMasterBitRateTest : public MasterNetworkTest
{
protected:
    CANopenMasterBitRateTest() : controller(new ParloTest::CRateRefusingCanController(&simBus()))
    {
        useMaster(new CCANopenMaster(nullptr, controller));
        master->addObjDicEntry(0x6000, 1, &value, 1, Zub::CANOPEN_UNSIGNED8, Zub::ENDIAN_CANOPEN,
                               Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_TPDO);
        master->TxPDO(0)->mapProcessData(Zub::CObjDicIndex(0x6000, 1));
    }

    void connectAndRefuse800K()
    {
        ASSERT_EQ(0, master->connect(Zub::BAUDRATE_500K, true));
        ASSERT_TRUE(waitForMasterState(127));
        controller->refuse(Zub::BAUDRATE_800K);
    }

    // Owned by the master.
    ParloTest::CRateRefusingCanController* controller;
    std::uint8_t value = 0x11;
};

TEST_F(CANopenMasterBitRateTest, ChangeThatTookARetryRunsTheNodeAgainAtTheNewRate)
{
    connectAndRefuse800K();
    EXPECT_EQ(-792, master->LSSMaster()->selectBaudRate(Zub::BAUDRATE_800K));
    EXPECT_FALSE(master->isProcessing());
    ASSERT_EQ(0, master->LSSMaster()->selectBaudRate(Zub::BAUDRATE_250K));
    EXPECT_TRUE(master->isProcessing());
    unsigned short kbit = 0;
    ASSERT_EQ(0, readMasterU16(0x2001, 0, kbit));
    EXPECT_EQ(250, kbit);
    // Its NMT slave takes a START, and its transmit PDO goes out, on
    // entering operational and on a change.
    ASSERT_EQ(0, peerA().send(ParloTest::dataFrame(0x000, {0x01, 127})));
    ASSERT_TRUE(waitForMasterState(5));
    ASSERT_TRUE(waitForFrame("1FF#11"));
    std::uint8_t changed = 0x22;
    ASSERT_EQ(0, peerA().bus().writeObjDicEntry(127, 2000u, &changed, 1, 0x6000, 1, true));
    EXPECT_TRUE(waitForFrame("1FF#22"));
}

TEST_F(CANopenMasterBitRateTest, DisconnectAfterAFailedChangeStaysADisconnect)
{
    connectAndRefuse800K();
    master->Bus()->setBootupReporting(true);
    EXPECT_EQ(-792, master->LSSMaster()->selectBaudRate(Zub::BAUDRATE_800K));
    EXPECT_EQ(0, master->disconnect());
    // The next change opens a new connection: the node stays stopped until
    // connect, boot-up reporting off.
    ASSERT_EQ(0, master->LSSMaster()->selectBaudRate(Zub::BAUDRATE_250K));
    EXPECT_TRUE(master->Bus()->isConnected());
    EXPECT_FALSE(master->isProcessing());
    EXPECT_FALSE(master->Bus()->isBootupReporting());
}

} // namespace
