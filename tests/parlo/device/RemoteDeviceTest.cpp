/*
 * Checks the remote device as the centre of a node: it keeps the list of logical devices, fills
 * the process data image, reads and writes configuration, and passes on emergencies and process
 * data changes. Tests without a network build a bare node; the others use the fixture's bus and
 * peer, whose list of SDO accesses shows what was really transferred. Notifications are written to
 * a journal to prove their order. The last tests cover bus listeners and lifetimes, where either
 * side of the link between remote and logical device may go first.
 */
#include "parlo/device/RemoteDevice.h"

#include "parlo/bus/DeviceEventListener.h"
#include "parlo/common/ObjDicIndex.h"
#include "parlo/device/IdentityObject.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/ProcessDataImage.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/device/DeviceNetwork.h"
#include "tests/parlo/device/RecordingDevice.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ParloTest::CJournal;
using ParloTest::CRecordingDevice;
using ParloTest::DeviceNetworkTest;
using ParloTest::hexKey;
using Zub::CLogicalDevice;
using Zub::CRemoteDevice;

// Gives the node's change callback an object and a method to call, and marks its lines with a name
// so that they can be told apart from those of the other receivers.
class CKeyRecorder
{
public:
    explicit CKeyRecorder(CJournal& journal, const char* name) : m_journal(journal), m_name(name) {}
    void onChange(const Zub::CObjDicIndex& key) { m_journal.add(hexKey(m_name, key.index(), key.subIndex())); }

private:
    CJournal& m_journal;
    const char* m_name;
};

class CBusDeviceEvents : public Zub::IDeviceEventListener
{
public:
    explicit CBusDeviceEvents(CJournal& journal) : m_journal(journal) {}
    void handleProcDataChange(Zub::CRemoteDevice* device, unsigned short index, unsigned char subIndex) override
    {
        // The device pointer should name the node that reported; a null pointer would show up as a
        // different journal line.
        m_journal.add(hexKey(device != nullptr ? "bus" : "bus without device", index, subIndex));
    }

private:
    CJournal& m_journal;
};

// A logical device registers itself when it is built with a node, and a node takes eight. The list
// is already full when the duplicate and the null pointer are tried, yet both give -22 and not
// -28, so the argument is judged before the free space.
TEST(RemoteDeviceRegistrationTest, AtMostEightLogicalDevicesEachOnce)
{
    CRemoteDevice node(5);
    std::vector<std::unique_ptr<CLogicalDevice>> devices;
    for (unsigned char i = 0; i < 8; ++i)
        devices.emplace_back(new CLogicalDevice(&node, i));
    ASSERT_EQ(8, node.numberOfLogicalDevices());
    EXPECT_EQ(devices[3].get(), node.logicalDeviceAt(3));

    CLogicalDevice ninth(nullptr, 0);
    EXPECT_EQ(-28, node.addLogicalDevice(&ninth));
    EXPECT_EQ(-22, node.addLogicalDevice(devices[0].get()));
    EXPECT_EQ(-22, node.addLogicalDevice(nullptr));
    EXPECT_EQ(8, node.numberOfLogicalDevices());
    // A node that refused the device does not become its node.
    EXPECT_EQ(-28, ninth.setCANopenNode(&node));
    EXPECT_EQ(nullptr, ninth.CANopenNode());
}

// Valid positions run from 0 to the number of devices minus 1. With two devices, position 2 is
// logged and throws instead of returning a null pointer.
TEST(RemoteDeviceRegistrationTest, PositionBeyondTheDevicesThrows)
{
    CRemoteDevice node(5);
    CLogicalDevice first(&node, 0);
    CLogicalDevice second(&node, 1);
    EXPECT_TRUE(node.hasLogicalDevices());
    EXPECT_EQ(&second, node.logicalDeviceAt(1));
    ParloTest::CDiagCapture diag;
    EXPECT_THROW(node.logicalDeviceAt(2), std::out_of_range);
    EXPECT_EQ(1, diag.countContaining("Index < m_LogicalDevices.size()"));
}

TEST(RemoteDeviceRegistrationTest, DeviceProfileIsTheLowWord)
{
    EXPECT_EQ(0x0191, CRemoteDevice::getDeviceProfile(0x000F0191u));
}

class RemoteDeviceTest : public DeviceNetworkTest
{
};

// The output 0x6040 is added last but uploaded first, since outputs are filled before inputs.
// After a success the node counts as initialized, and a further call returns 0 without any
// request.
TEST_F(RemoteDeviceTest, InitCommParamFillsOutputsThenInputsOnce)
{
    Zub::CProcessDataImage* image = device->processDataImage();
    image->addInputProcessData(2, 0x6041, 0);
    image->addInputProcessData(4, 0x6064, 0);
    image->addOutputProcessData(2, 0x6040, 0);
    peer().setU16(0x6040, 0, 0x000F);
    peer().setU16(0x6041, 0, 0x0237);
    peer().setU32(0x6064, 0, 10000);

    EXPECT_FALSE(device->isInitialized());
    ASSERT_EQ(0, device->initCommParam());
    EXPECT_TRUE(device->isInitialized());
    EXPECT_EQ((std::vector<std::string>{"R6040/00", "R6041/00", "R6064/00"}), accesses());

    // The image now answers with the node's values while it is operational.
    CLogicalDevice logical(device.get(), 0);
    device->start(false);
    unsigned int position = 0;
    ASSERT_EQ(0, logical.readProcData(&position, 4, 0x6064, 0, Zub::ENDIAN_CANOPEN,
                                      Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(10000u, position);

    peer().clearFrames();
    EXPECT_EQ(0, device->initCommParam());
    EXPECT_TRUE(peer().requests().empty());
}

// The node is marked as initialized even though the input upload failed. The error is therefore
// returned once only: the next call gives 0 and does not try the inputs again.
TEST_F(RemoteDeviceTest, FailedInputUploadStillCountsAsInitialized)
{
    device->processDataImage()->addInputProcessData(2, 0x6041, 0);
    ParloTest::CDiagCapture diag;
    EXPECT_EQ(-1036, device->initCommParam());
    EXPECT_TRUE(device->isInitialized());
    EXPECT_GE(diag.countContaining("Return code  -1036 0x040c"), 1);
    peer().clearFrames();
    EXPECT_EQ(0, device->initCommParam());
    EXPECT_TRUE(peer().requests().empty());
}

// A failure among the outputs comes before the node is marked, so the next call starts over and
// can succeed once the object is there.
TEST_F(RemoteDeviceTest, FailedOutputUploadLeavesItUninitialized)
{
    device->processDataImage()->addOutputProcessData(2, 0x6040, 0);
    device->processDataImage()->addInputProcessData(2, 0x6041, 0);
    peer().setU16(0x6041, 0, 1);
    EXPECT_EQ(-1036, device->initCommParam());
    EXPECT_FALSE(device->isInitialized());
    // Inputs are not read after the outputs failed.
    EXPECT_EQ((std::vector<std::string>{"R6040/00"}), accesses());
    peer().setU16(0x6040, 0, 6);
    EXPECT_EQ(0, device->initCommParam());
    EXPECT_TRUE(device->isInitialized());
}

// Subindex 1 holds the vendor, 2 the product code and 4 the serial number. The second object is
// filled from the values kept in the device, so a change on the node after the first read would
// not be seen.
TEST_F(RemoteDeviceTest, IdentityIsReadOnceAndCached)
{
    peer().setU32(0x1018, 1, 0x123);
    peer().setU32(0x1018, 2, 0x456);
    peer().setU32(0x1018, 3, 0x789);
    peer().setU32(0x1018, 4, 0xABC);
    Zub::CIdentityObject identity;
    ASSERT_EQ(0, device->readIdentity(identity));
    EXPECT_EQ(0x123u, identity.vendorId());
    EXPECT_EQ(0xABCu, identity.serialNumber());
    peer().clearFrames();
    Zub::CIdentityObject again;
    ASSERT_EQ(0, device->readIdentity(again));
    EXPECT_EQ(0x456u, again.productCode());
    EXPECT_TRUE(peer().requests().empty());
}

TEST_F(RemoteDeviceTest, DeviceTypeComesFrom1000h)
{
    peer().setU32(0x1000, 0, 0x00020192);
    unsigned int type = 0;
    ASSERT_EQ(0, device->getDeviceType(type));
    EXPECT_EQ(0x00020192u, type);
}

// The entry is uploaded and compared first, and downloaded only if the values differ: 1000 against
// 1000 ends after the read, 500 against 1000 is written as 01F4.
TEST_F(RemoteDeviceTest, ConfigurationEntryIsWrittenOnlyWhenItDiffers)
{
    peer().setU16(0x1017, 0, 1000);
    unsigned short value = 1000;
    Zub::CRemoteObjDicEntry same(&value, 2, 0x1017, 0);
    bool changed = false;
    EXPECT_EQ(0, device->writeCfgEntryToDevice(same, changed, true));
    EXPECT_FALSE(changed);
    EXPECT_EQ((std::vector<std::string>{"R1017/00"}), accesses());

    peer().clearFrames();
    unsigned short other = 500;
    Zub::CRemoteObjDicEntry differs(&other, 2, 0x1017, 0);
    EXPECT_EQ(0, device->writeCfgEntryToDevice(differs, changed, true));
    EXPECT_TRUE(changed);
    EXPECT_EQ((std::vector<std::string>{"R1017/00", "W1017/00=01F4"}), accesses());

    // A failed upload writes nothing.
    peer().clearFrames();
    // The flag is still true from the write before, so it has to be cleared for the check below to
    // mean anything.
    changed = false;
    Zub::CRemoteObjDicEntry missing(&other, 2, 0x2345, 0);
    EXPECT_EQ(-1036, device->writeCfgEntryToDevice(missing, changed, true));
    EXPECT_FALSE(changed);
    EXPECT_EQ((std::vector<std::string>{"R2345/00"}), accesses());
}

TEST_F(RemoteDeviceTest, ChangedFlagOfTheNodeSurvivesTheLogicalDevices)
{
    // Error control defaults differ from what the node holds.
    peer().setU16(0x1017, 0, 1234);
    // One flag reports for the node and its logical devices together. The logical device here must
    // not reset it after the node's own entries have set it.
    peer().setU16(0x100C, 0, 0);
    peer().setObject(0x100D, 0, {0});
    CLogicalDevice logical(device.get(), 0);
    bool changed = false;
    ASSERT_EQ(0, device->writeCfgToDevice(changed));
    EXPECT_TRUE(changed);
}

// Follows one emergency frame from the bus to the receivers. By the time the device's signal
// fires, the log line and the stack event must exist; the logical device's signal comes after it.
// With the standard routing the message goes to position 0, so the second device stays silent.
TEST_F(RemoteDeviceTest, EmergencyIsLoggedQueuedEmittedThenRouted)
{
    CJournal journal;
    CLogicalDevice first(device.get(), 0);
    CLogicalDevice second(device.get(), 1);
    ParloTest::CDiagCapture diag;

    struct CSlots : public sigslot::has_slots<sigslot::multi_threaded_local>
    {
        // The master's dispatch thread emits into it.
        ~CSlots() override { disconnect_all(); }
        // The slots run on another thread and use these pointers, so they must be set before the
        // signals are connected. The objects behind them are declared earlier in the test and
        // outlive the slots.
        CJournal* journal;
        Zub::CCANopenBus* bus;
        ParloTest::CDiagCapture* diag;
        void onDevice(const Zub::CEmcyMsg& msg)
        {
            Zub::CStackEventData event;
            // Takes one event off the queue, so the emergency has to be the next one there: Data1
            // is the node id, Data2 the error code and 0x85 the identifier of the frame.
            const bool queued = bus->readStackEventQueue(event) && event.EventType == Zub::STACK_EVENT_EMCY &&
                                event.Data1 == 5 && event.Data2 == 0x8110 && event.Msg.getID() == 0x85;
            journal->add(std::string("device ") + (diag->countContaining("Node 5 received emergency message 8110")
                                                       ? "after log"
                                                       : "before log") +
                         (queued ? ", after event" : ", no event") + msg.toString().substr(msg.toString().find(" - ec")));
        }
        void onFirst(const Zub::CEmcyMsg&) { journal->add("logical 0"); }
        void onSecond(const Zub::CEmcyMsg&) { journal->add("logical 1"); }
    } slots;
    slots.journal = &journal;
    slots.bus = &net.master();
    slots.diag = &diag;
    device->emcyReceived.connect(&slots, &CSlots::onDevice);
    first.emcyReceived.connect(&slots, &CSlots::onFirst);
    second.emcyReceived.connect(&slots, &CSlots::onSecond);

    // Starts at 1 to show that the call really stores a 0 while no emergency has come in.
    unsigned short code = 1;
    EXPECT_EQ(0, device->getLastDevError(code));
    EXPECT_EQ(0, code);

    device->registerListenersToBus();
    // Emergencies of node 5 arrive on 0x80 + 5. The code comes first and low byte first, 10 81 for
    // 0x8110, then the register 0x11, then five bytes that read as 0x504030201.
    Zub::CCANMsg frame(0x85, 8);
    const unsigned char bytes[] = {0x10, 0x81, 0x11, 0x01, 0x02, 0x03, 0x04, 0x05};
    for (unsigned char i = 0; i < 8; ++i)
        frame[i] = bytes[i];
    ASSERT_EQ(0, peer().send(frame));
    // The frame is handled on the dispatch thread, so the test has to wait for both lines before
    // it compares.
    ASSERT_TRUE(OrxTest::waitFor([&] { return journal.size() >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"device after log, after event - ec: 0x8110 reg: 0x11 mef: 0x504030201",
                                        "logical 0"}),
              journal.lines());
    EXPECT_EQ(0, device->getLastDevError(code));
    EXPECT_EQ(0x8110, code);
    // The logical device answers with the code of its node.
    EXPECT_EQ(0, first.getLastDevError(code));
    EXPECT_EQ(0x8110, code);
    device->emcyReceived.disconnectAll();
    first.emcyReceived.disconnectAll();
    second.emcyReceived.disconnectAll();
}

// Routes every EMCY to a position of its choice.
class CRoutingDevice : public CRemoteDevice
{
public:
    CRoutingDevice(unsigned char nodeId, int position) : CRemoteDevice(nodeId), m_position(position) {}

protected:
    int logicalDeviceIndexFromEmcyMsg(const Zub::CEmcyMsg&) const override { return m_position; }

private:
    int m_position;
};

// Position 1 names the second of two devices. Position 2 lies just past the end and -1 before the
// start; both must be dropped quietly, without the exception that logicalDeviceAt would throw.
TEST(RemoteDeviceEmcyRoutingTest, SubclassChoosesTheLogicalDeviceAndBadPositionsReachNobody)
{
    for (int position : {1, 2, -1}) {
        CRoutingDevice node(5, position);
        CLogicalDevice first(&node, 0);
        CLogicalDevice second(&node, 1);
        int hits[2] = {0, 0};
        struct CCounter : public sigslot::has_slots<sigslot::multi_threaded_local>
        {
            int* hit;
            void on(const Zub::CEmcyMsg&) { ++*hit; }
        } c0, c1;
        c0.hit = &hits[0];
        c1.hit = &hits[1];
        first.emcyReceived.connect(&c0, &CCounter::on);
        second.emcyReceived.connect(&c1, &CCounter::on);
        // Without a bus there is no stack event, and still no crash.
        node.handleEmcy(Zub::CEmcyMsg(0x8130, 0x11, 0));
        EXPECT_EQ(0, hits[0]) << position;
        EXPECT_EQ(position == 1 ? 1 : 0, hits[1]) << position;
        first.emcyReceived.disconnectAll();
        second.emcyReceived.disconnectAll();
    }
}

// The bus listener hears of a change first, then the node's callback, then the logical device
// whose window holds the index: (0x6C00 - 0x6000) / 0x800 is 1. 0x2000 lies below the windows and
// 0x7400 belongs to a third device that is not there, so these two stop at the callback.
TEST_F(RemoteDeviceTest, ProcessDataChangesGoToTheLogicalDeviceOfTheirIndex)
{
    CJournal journal;
    CRecordingDevice first(device.get(), 0, journal, "first");
    CRecordingDevice second(device.get(), 1, journal, "second");
    CKeyRecorder nodeCallback(journal, "node");
    CBusDeviceEvents busEvents(journal);
    device->setProcDataChangeCallback(
        CRemoteDevice::ProcDataChangeCallback(&nodeCallback, &CKeyRecorder::onChange));
    net.master().setDeviceEventListener(&busEvents);

    device->handleProcDataChange(0x6400, 1);
    device->handleProcDataChange(0x6C00, 1);
    device->handleProcDataChange(0x2000, 1);
    device->handleProcDataChange(0x7400, 1);
    EXPECT_EQ((std::vector<std::string>{"bus 6400/01", "node 6400/01", "first 6400/01",
                                        "bus 6C00/01", "node 6C00/01", "second 6C00/01",
                                        "bus 2000/01", "node 2000/01",
                                        "bus 7400/01", "node 7400/01"}),
              journal.lines());
    // Listener and callback point to locals of this test, while the bus and the device live on in
    // the fixture, so both have to be taken back.
    net.master().setDeviceEventListener(nullptr);
    device->setProcDataChangeCallback(CRemoteDevice::ProcDataChangeCallback());
}

// With a single logical device the index is not looked at: it gets 0x2000, which lies in no
// window, and 0x6C00, which would belong to device 1. The absent bus is logged for each change but
// does not stop the delivery.
TEST(RemoteDeviceProcDataTest, OneLogicalDeviceGetsEveryChangeAndNoBusIsReported)
{
    CRemoteDevice node(5);
    CJournal journal;
    CRecordingDevice only(&node, 0, journal, "only");
    ParloTest::CDiagCapture diag;
    node.handleProcDataChange(0x2000, 1);
    node.handleProcDataChange(0x6C00, 2);
    EXPECT_EQ((std::vector<std::string>{"only 2000/01", "only 6C00/02"}), journal.lines());
    EXPECT_EQ(2, diag.countContaining("zub_dynamic_cast<CCANopenBus *>(m_pBus)"));
}

TEST_F(RemoteDeviceTest, NodeIdChangeMovesTheEmcyListener)
{
    device->registerListenersToBus();
    Zub::CCANListener* atOldId = net.master().listener(0x85);
    ASSERT_NE(nullptr, atOldId);
    // Setting the same id again must leave the listener in place.
    device->setNodeId(5);
    EXPECT_EQ(atOldId, net.master().listener(0x85));
    EXPECT_EQ(0x605u, device->getCobidClient());

    // The identifiers are a base plus the node id, so 12 moves the emergency listener from 0x85 to
    // 0x8C and the SDO request from 0x605 to 0x60C. A listener left at the old identifier would
    // pick up another node's frames.
    device->setNodeId(12);
    EXPECT_EQ(nullptr, net.master().listener(0x85));
    EXPECT_EQ(atOldId, net.master().listener(0x8C));
    EXPECT_EQ(0x60Cu, device->getCobidClient());
    device->setNodeId(5);
}

// Registering twice must not leave a second entry behind, so one removal is enough to clear 0x705
// and 0x85.
TEST_F(RemoteDeviceTest, ListenersAreFiledOnceAndRemoved)
{
    device->registerListenersToBus();
    device->registerListenersToBus();
    EXPECT_NE(nullptr, net.master().listener(0x705));
    EXPECT_NE(nullptr, net.master().listener(0x85));
    device->removeListenersFromBus();
    EXPECT_EQ(nullptr, net.master().listener(0x705));
    EXPECT_EQ(nullptr, net.master().listener(0x85));
    // The SDO client is the owner's to remove.
    EXPECT_EQ(device.get(), net.master().listener(0x585));
}

// The destructor of a logical device takes it off the node's list. Otherwise the node would keep a
// pointer to freed memory and follow it with the next change or emergency.
TEST(RemoteDeviceLifetimeTest, LogicalDeviceGoingFirstLeavesTheList)
{
    CRemoteDevice node(5);
    CLogicalDevice kept(&node, 0);
    std::unique_ptr<CLogicalDevice> gone(new CLogicalDevice(&node, 1));
    gone.reset();
    EXPECT_EQ(1, node.numberOfLogicalDevices());
    // Routing no longer reaches the deleted device.
    node.handleProcDataChange(0x6C00, 1);
    node.handleEmcy(Zub::CEmcyMsg(0x1000, 1, 0));
}

// The remote device is destroyed while a logical device with a transmit PDO is still alive. Its
// end has to clear the PDO's identifier 0x185 and its own 0x85 from the bus, and to reset the
// logical device's pointer, so that later accesses return -22.
TEST_F(RemoteDeviceTest, RemoteDeviceGoingFirstTakesTheTxPdosOffTheBus)
{
    CLogicalDevice logical(device.get(), 0);
    device->registerListenersToBus();
    Zub::CRemoteTxPDO* pdo = logical.createRemoteTxPDO(0);
    EXPECT_EQ(pdo, net.master().listener(0x185));
    // The SDO client is not removed by the device, so its owner has to do it before the device is
    // destroyed, or the bus would keep a dangling listener.
    net.master().removeListener(*device);
    device.reset();
    EXPECT_EQ(nullptr, net.master().listener(0x185));
    EXPECT_EQ(nullptr, net.master().listener(0x85));
    EXPECT_EQ(nullptr, logical.CANopenNode());
    unsigned int value = 0;
    EXPECT_EQ(-22, logical.readObjDicEntry(&value, 4, 0x1000, 0, Zub::ENDIAN_CANOPEN));
}

} // namespace
