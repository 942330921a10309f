// One configured CANopen network for the whole suite, connected once: node
// initialisation, host-defined PDOs, preset entries, NMT requests, stack
// events and the drivers' object-dictionary access, then a reconnect.
#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/EmergencyEvent.h"
#include "orlix/driver/canopen/Bus/CANopenEvents.h"
#include "parlo/device/IdentityObject.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/master/CANopenMaster.h"
#include "parlo/pdo/PDO.h"
#include "parlo/pdo/PdoList.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using CANopenTest::CCANopenNetwork;
using CANopenTest::downloadsTo;
using CANopenTest::uploadsOf;
using OrxTest::CTestCANopenDriver;

// SetUpTestSuite joins these fragments into one configuration. Drive5a stands before Drive5b on
// purpose: the emergency test expects node 5's event to come from Drive5a. An Index is read as
// hexadecimal with or without 0x, so "2000" and "0x2001" are neighbours, while Value takes its
// base from the 0x prefix. A repeated Mapped attribute adds one more mapped object to the same
// PDO, in the order written.
const char* const kDevices[] = {
    // Two drivers on the two logical devices of node 5, each with a preset entry.
    R"(<Device Name="Drive5a"><Type>Test::CANopenDriver</Type><Bus>CAN1</Bus>
         <CANopenDevice NodeId="5">Test::CANopenNode</CANopenDevice><LogicalDevices>2</LogicalDevices>
         <ObjDictEntries><ObjDictEntry Index="2000" Size="2" Value="0x1234"/></ObjDictEntries></Device>)",
    R"(<Device Name="Drive5b"><Type>Test::CANopenDriver</Type><Bus>CAN1</Bus>
         <CANopenDevice NodeId="5">Test::CANopenNode</CANopenDevice><LogicalDevice>1</LogicalDevice>
         <ObjDictEntries><ObjDictEntry Index="0x2001" SubIndex="1" Size="4" ValueHex="7"/></ObjDictEntries></Device>)",
    // Host-defined PDOs and an identity check that holds.
    R"(<Device Name="Io6"><Type>Test::CANopenDriver</Type><Bus>CAN1</Bus>
         <CANopenDevice>Test::CANopenNode</CANopenDevice><NodeId>6</NodeId>
         <Identity VendorId="0xabcd" ProductCode="1234"/>
         <PDOConfig>
           <TPDO No="0" Mapped="60000108"/>
           <RPDO No="0" Mapped="62000108" Mapped="62000208"/>
           <TPDO No="1" Inhibit="50" TxType="1" Mapped="64010110"/>
         </PDOConfig></Device>)",
    // No PDO configuration: the node's mapping is read from it.
    R"(<Device Name="Plain4"><Type>Test::CANopenDriver</Type><Bus>CAN1</Bus>
         <CANopenDevice>Test::CANopenNode</CANopenDevice><NodeId>4</NodeId></Device>)",
    // An empty PDO configuration: host-defined, with no PDOs.
    R"(<Device Name="Empty8"><Type>Test::CANopenDriver</Type><Bus>CAN1</Bus>
         <CANopenDevice>Test::CANopenNode</CANopenDevice><NodeId>8</NodeId><PDOConfig/></Device>)",
    // A node with a heartbeat.
    R"(<Device Name="Beat7"><Type>Test::CANopenDriver</Type><Bus>CAN1</Bus>
         <CANopenDevice>Test::CANopenNode</CANopenDevice><NodeId>7</NodeId></Device>)",
    // Absent, but optional.
    R"(<Device Name="Opt9"><Type>Test::CANopenDriver</Type><Bus>CAN1</Bus>
         <CANopenDevice>Test::CANopenNode</CANopenDevice><NodeId>9</NodeId>
         <OptionalDevice>true</OptionalDevice></Device>)",
};

// The network is built and connected once, so object values, request logs and NMT states carry
// over from one test to the next. A test that changes a node's state must put it back, and exact
// request counts hold only at the place in the order where they stand now.
class CANopenNetworkTest : public ::testing::Test
{
protected:
    // The twins get their objects before the connect, because the node initialisation reads and
    // writes them while connecting. Values set later would miss it.
    static void SetUpTestSuite()
    {
        // Node 9 is left out so that the optional device Opt9 finds nobody on the bus. Node 10 has
        // a twin but no configured device, which the test of the unknown emergency sender needs.
        network = new CCANopenNetwork({4, 5, 6, 7, 8, 10});
        // An inhibit time the host's 0 must overwrite.
        network->twin(6).setU16(0x1800, 3, 100);
        // The mapped objects, read into the process data image.
        network->twin(6).setObject(0x6200, 1, {0});
        network->twin(6).setObject(0x6200, 2, {0});
        network->twin(6).setObject(0x6000, 1, {0});
        network->twin(6).setU16(0x6401, 1, 0);
        // Object 0x1017 is the producer heartbeat time in milliseconds. It is given the same 100
        // that the twin's heartbeat is started with below, so that the node sends at the rate its
        // dictionary states.
        network->twin(7).setU16(0x1017, 0, 100);
        network->twin(7).startHeartbeat(100);
        std::string devices;
        for (const char* device : kDevices)
            devices += device;
        // The devices must be configured before the connect on the next line, since connecting is
        // what initialises their nodes.
        network->configure(CANopenTest::configurationXml(CANopenTest::busXml("CAN1"), devices));
        Orx::CEnvironment::getInstance()->connect();
    }

    // The bus is disconnected while the twins still exist, and only then is the network deleted.
    // The other order would leave a connected bus talking to destroyed nodes.
    static void TearDownTestSuite()
    {
        Orx::CEnvironment::getInstance()->disconnect();
        delete network;
        network = nullptr;
    }

    // Takes and discards the events left by earlier tests, so that a test waiting for an event
    // type does not pick up one it did not cause.
    void SetUp() override { CCANopenNetwork::takeEvents(); }

    static ParloTest::CTestSdoServer& twin(unsigned char id) { return network->twin(id); }
    static Orx::CParloCANopenBus* bus() { return CCANopenNetwork::bus("CAN1"); }
    static CTestCANopenDriver* driver(const std::string& name) { return CCANopenNetwork::driver(name); }

    static CCANopenNetwork* network;
};

CCANopenNetwork* CANopenNetworkTest::network = nullptr;

// Gives the position of the first SDO download request to an index from low to high, both
// included. Without a match it returns requests.size(), so a caller has to compare with the size
// before using the result as a position.
std::size_t indexOfFirst(const std::vector<Zub::CCANMsg>& requests, unsigned short low, unsigned short high)
{
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // An SDO request carries the index in bytes 1 and 2, low byte first: 00h 14h gives 0x1400.
        const unsigned short index = static_cast<unsigned short>(requests[i][1] | requests[i][2] << 8);
        // The top three bits of byte 0 are the command, and 0x20 starts a download. 0x2F and 0x23
        // both pass the mask, an upload request 0x40 does not. Follow-up segments start with 000b
        // and must be left out, as their bytes 1 and 2 hold data and no index.
        if ((requests[i][0] & 0xE0) == 0x20 && index >= low && index <= high)
            return i;
    }
    return requests.size();
}

// Uses the same match as indexOfFirst but runs through the whole list and keeps the latest hit. It
// starts from requests.size(), which therefore remains the answer when nothing matches.
std::size_t indexOfLast(const std::vector<Zub::CCANMsg>& requests, unsigned short low, unsigned short high)
{
    std::size_t last = requests.size();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const unsigned short index = static_cast<unsigned short>(requests[i][1] | requests[i][2] << 8);
        if ((requests[i][0] & 0xE0) == 0x20 && index >= low && index <= high)
            last = i;
    }
    return last;
}

// Splits the value into four bytes in CANopen order, lowest first: 0x62000108 becomes 08h 01h 00h
// 62h, as the twin stores it.
std::vector<unsigned char> u32(unsigned int value)
{
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// The counts of exactly one download hold because no other test has written these objects yet. The
// object dictionary test writes 0x2000 again, and the reconnect repeats the preset entries.
TEST_F(CANopenNetworkTest, ConnectInitialisesEveryPresentNodeAndDropsTheAbsentOptionalOne)
{
    EXPECT_TRUE(bus()->isConnected());
    // Both drivers of node 5 were configured in its one initialisation.
    EXPECT_EQ(1u, downloadsTo(twin(5), 0x2000, 0).size());
    EXPECT_EQ(1u, downloadsTo(twin(5), 0x2001, 1).size());
    // The preset 0x1234 of size 2 arrives low byte first. In the next check the value 7 of size 4
    // is filled up to four bytes.
    EXPECT_EQ((std::vector<unsigned char>{0x34, 0x12}), twin(5).object(0x2000, 0));
    EXPECT_EQ((std::vector<unsigned char>{7, 0, 0, 0}), twin(5).object(0x2001, 1));

    // The two drivers, the bus and the master have to hand out the same remote device object for
    // node 5. Two objects for one node would mean two initialisations and two separate locks.
    Zub::CRemoteDevice* node5 = driver("Drive5a")->getCANopenDevice()->CANopenNode();
    EXPECT_EQ(node5, driver("Drive5b")->getCANopenDevice()->CANopenNode());
    EXPECT_EQ(node5, bus()->remoteDeviceByNodeId(5));
    EXPECT_EQ(node5, bus()->canopenMaster()->getDevice(5));
    // Node ID 9 stays taken on the bus although its device was dropped for being absent. An ID
    // that was not configured, such as 11, gives a null pointer on the next line.
    EXPECT_TRUE(bus()->isNodeIdOnBus(9));
    EXPECT_EQ(nullptr, bus()->remoteDeviceByNodeId(11));

    // The absent optional device is attached still, but no longer found by name.
    EXPECT_FALSE(CTestCANopenDriver::NameServer.isRegistered("Opt9"));
    EXPECT_TRUE(CTestCANopenDriver::NameServer.isRegistered("Beat7"));
    EXPECT_EQ(1, driver("Io6")->connectCount());
}

// Compares the PDO section of Io6 with what arrived in the node's dictionary. Nodes 4 and 8 show
// the two other cases, no section at all and an empty one.
TEST_F(CANopenNetworkTest, HostDefinedPdosReachTheNodeReceivePdosFirst)
{
    const std::vector<Zub::CCANMsg> requests = twin(6).requests();
    // 0x1400 to 0x17FF spans the communication and mapping objects of the receive PDOs, 0x1800 to
    // 0x1BFF those of the transmit PDOs. If the last write to the first range precedes the first
    // write to the second, the two groups do not mix.
    const std::size_t lastRx = indexOfLast(requests, 0x1400, 0x17FF);
    const std::size_t firstTx = indexOfFirst(requests, 0x1800, 0x1BFF);
    // Both positions must be real ones first. If no transmit PDO had been written, firstTx would
    // be requests.size() and the order check below would pass without proving anything.
    ASSERT_LT(lastRx, requests.size());
    ASSERT_LT(firstTx, requests.size());
    EXPECT_LT(lastRx, firstTx);

    // Sub-index 0 of a mapping object is the number of mapped objects, here the two Mapped
    // attributes of RPDO 0.
    EXPECT_EQ((std::vector<unsigned char>{2}), twin(6).object(0x1600, 0));
    // A mapping entry packs index, sub-index and length in bits: 0x62000108 is object 0x6200,
    // sub-index 1, 8 bits.
    EXPECT_EQ(u32(0x62000108), twin(6).object(0x1600, 1));
    EXPECT_EQ(u32(0x62000208), twin(6).object(0x1600, 2));
    // Sub-index 2 is the transmission type. RPDO 0 gives no TxType, so this is the default of 254.
    EXPECT_EQ((std::vector<unsigned char>{254}), twin(6).object(0x1400, 2));
    // TPDO 0: type 254 and inhibit time 0 written over the node's 100.
    EXPECT_EQ(u32(0x60000108), twin(6).object(0x1A00, 1));
    EXPECT_EQ((std::vector<unsigned char>{254}), twin(6).object(0x1800, 2));
    // Io6 gives TPDO 0 no inhibit time, yet a 0 is sent. The check for a download below makes sure
    // that the value came over the bus.
    EXPECT_EQ((std::vector<unsigned char>{0, 0}), twin(6).object(0x1800, 3));
    EXPECT_FALSE(downloadsTo(twin(6), 0x1800, 3).empty());
    // TPDO 1 with its own type and inhibit time.
    EXPECT_EQ((std::vector<unsigned char>{1}), twin(6).object(0x1801, 2));
    EXPECT_EQ((std::vector<unsigned char>{50, 0}), twin(6).object(0x1801, 3));
    EXPECT_EQ(u32(0x64010110), twin(6).object(0x1A01, 1));
    // The host's PDOs were written, not the node's read.
    EXPECT_TRUE(uploadsOf(twin(6), 0x1400, 1).empty());

    // Without "PDOConfig" the mapping comes from the node; an empty one
    // makes the PDOs host-defined all the same, with none to write.
    EXPECT_FALSE(uploadsOf(twin(4), 0x1400, 1).empty());
    // Sub-index 1 of 0x1400 is the probe in these checks: reading a mapping from a node has to
    // upload it, and writing host-defined PDOs would download it. Node 8 sees neither.
    EXPECT_TRUE(uploadsOf(twin(8), 0x1400, 1).empty());
    EXPECT_TRUE(downloadsTo(twin(8), 0x1400, 1).empty());
}

TEST_F(CANopenNetworkTest, StartIsBroadcastAsNmtFrame)
{
    // Clears the recorded frames so that an NMT frame from the connect cannot pass for the one
    // requested here.
    twin(4).clearFrames();
    bus()->requestCommunicationStateChange(Orx::CCommunicationStateRequest::START);
    EXPECT_TRUE(OrxTest::waitFor([] {
        // Command 1 is start, and node ID 0 addresses all nodes. The length is compared as well,
        // since an NMT frame has exactly two bytes.
        for (const Zub::CCANMsg& frame : twin(4).frames())
            if (CANopenTest::isFrame(frame, 0x000, {0x01, 0x00}) && frame.getDataLen() == 2)
                return true;
        return false;
    }));
    // NMT state 5 is operational, 0x7F pre-operational. Two nodes are watched to see that the
    // command was a broadcast.
    EXPECT_TRUE(OrxTest::waitFor([] { return twin(4).nmtState() == 5 && twin(8).nmtState() == 5; }));
    // Puts the network back to pre-operational. The next test expects node 4 to be in that state
    // while node 5 is stopped.
    bus()->requestCommunicationStateChange(Orx::CCommunicationStateRequest::SET_PREOPERATIONAL);
    EXPECT_TRUE(OrxTest::waitFor([] { return twin(4).nmtState() == 0x7F; }));
}

TEST_F(CANopenNetworkTest, SetCommStateSendsTheLowByteToItsOwnNodeOnly)
{
    twin(5).clearFrames();
    // 0x202 does not fit the one command byte of an NMT frame. Its low byte 0x02 is the stop
    // command, and the upper part must not reach the bus.
    driver("Drive5a")->setCommState(Orx::CCommunicationStateRequest(Orx::CCommunicationStateRequest::Id(0x202)));
    EXPECT_TRUE(OrxTest::waitFor([] { return twin(5).nmtState() == 4; }));
    // Node 4 has not moved, so the command carried node ID 5 and not the broadcast ID 0.
    EXPECT_EQ(0x7F, twin(4).nmtState());
    bool seen = false;
    for (const Zub::CCANMsg& frame : twin(5).frames())
        seen = seen || CANopenTest::isFrame(frame, 0x000, {0x02, 0x05});
    EXPECT_TRUE(seen);
    // A stopped CANopen node does not answer SDO requests. Later tests access node 5 by SDO, so it
    // has to leave that state here.
    driver("Drive5a")->setCommState(Orx::CCommunicationStateRequest::SET_PREOPERATIONAL);
    EXPECT_TRUE(OrxTest::waitFor([] { return twin(5).nmtState() == 0x7F; }));
}

TEST_F(CANopenNetworkTest, EmergencyBecomesAnEventOfTheNodesFirstDevice)
{
    // The emergency identifier is 0x080 plus the node ID, which gives 0x085 for node 5.
    Zub::CCANMsg frame(0x085, 8);
    // The error code comes first, low byte first: 10h 81h is 0x8110. Then follow the error
    // register 0x11 and five manufacturer bytes.
    const unsigned char bytes[8] = {0x10, 0x81, 0x11, 0x01, 0x02, 0x03, 0x04, 0x05};
    for (unsigned char i = 0; i < 8; ++i)
        frame[i] = bytes[i];
    ASSERT_EQ(0, twin(5).send(frame));

    const std::shared_ptr<Orx::CEvent> event =
        CCANopenNetwork::waitForEvent([](const Orx::CEvent& e) { return e.getType() == 5; });
    ASSERT_NE(nullptr, event);
    // Both drivers sit on node 5, but the event names the first one. The cast brings the driver
    // pointer to the base class used for the sender before the two are compared.
    EXPECT_EQ(static_cast<Orx::INamedObject*>(driver("Drive5a")), event->getSender());
    EXPECT_EQ(0x8110u, event->getData1());
    // The expected text is built by the driver from the same frame, and the checks below then pin
    // its form. Otherwise an empty text on both sides would pass.
    const std::string expected = driver("Drive5a")->getDevErrMsgEx(Zub::CEmcyMsg(frame));
    EXPECT_EQ(expected, event->toString());
    EXPECT_EQ(0u, expected.find("0x8110 - "));
    EXPECT_NE(std::string::npos, expected.find(" [Error Register: 0x11 Manuf. Error Field: 0x"));
    // The node keeps the code as its last device error.
    EXPECT_EQ(0x8110u, driver("Drive5a")->readLastDevErr());
}

TEST_F(CANopenNetworkTest, EmergencyOfANodeWithoutDeviceIsDroppedWithAWarning)
{
    // Node 10 is on the master's network, but no device of the bus uses it.
    Zub::CRemoteDevice stranger(10);
    // The device is a local object, so it has to be taken off the master again before this test
    // returns.
    ASSERT_EQ(0, bus()->canopenMaster()->addDevice(stranger, false));
    OrxTest::CLogCapture events("EventLogger");
    Zub::CCANMsg frame(0x08A, 8);
    frame[0] = 0x00;
    frame[1] = 0x50;
    ASSERT_EQ(0, twin(10).send(frame));
    // The warning shows that the frame has been handled. Looking for events before that could find
    // none merely because the frame had not arrived yet.
    EXPECT_TRUE(OrxTest::waitFor([&] { return events.count("Unknown node ID 10") == 1; }));
    bus()->canopenMaster()->removeDevice(stranger);
    for (const auto& event : CCANopenNetwork::takeEvents())
        EXPECT_NE(5, event->getType()) << event->toString();
}

TEST_F(CANopenNetworkTest, HeartbeatLossAndReturnGiveGuardingEvents)
{
    // Silence is the trigger: the node counts as lost once its heartbeat stays away longer than
    // the monitoring allows.
    twin(7).stopHeartbeat();
    const std::shared_ptr<Orx::CEvent> lost =
        CCANopenNetwork::waitForEvent([](const Orx::CEvent& e) { return e.getType() == 6; });
    ASSERT_NE(nullptr, lost);
    EXPECT_EQ(2u, lost->getData1());
    // Type and level are packed into one number. The shift binds tighter than the bitwise or, so
    // level 2 and type 6 give 0x26.
    EXPECT_EQ(0x26, lost->getType() | lost->getLevel() << 4);
    EXPECT_EQ(static_cast<Orx::INamedObject*>(driver("Beat7")), lost->getSender());
    EXPECT_EQ("Device monitoring of Beat7 has triggered the following event: heartbeat error occurred",
              lost->toString());

    // Besides causing the return event, with data 3 and level 0, this leaves node 7 alive for the
    // tests that follow.
    twin(7).startHeartbeat(100);
    const std::shared_ptr<Orx::CEvent> back =
        CCANopenNetwork::waitForEvent([](const Orx::CEvent& e) { return e.getType() == 6; });
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(3u, back->getData1());
    EXPECT_EQ(0, back->getLevel());
}

TEST_F(CANopenNetworkTest, ObjectDictionaryAccessGoesBySdoAndReturnsTheRequestedSize)
{
    CTestCANopenDriver* drive = driver("Drive5a");
    unsigned char buffer[8] = {};
    // The vendor ID has four bytes, but the call reports the eight that were asked for. The return
    // value therefore says nothing about how much the node delivered.
    EXPECT_EQ(8u, drive->readObjDicEntry(buffer, sizeof buffer, 0x1018, 1, true));
    EXPECT_EQ(CANopenTest::VENDOR_ID, unsigned(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24));

    const unsigned short value = 0x4321;
    EXPECT_EQ(2u, drive->writeObjDicEntry(&value, 2, 0x2000, 0, true));
    EXPECT_EQ((std::vector<unsigned char>{0x21, 0x43}), twin(5).object(0x2000, 0));

    // A read hands the stack no more than one transfer carries.
    std::vector<unsigned char> large(70000, 0xEE);
    // 70000 is more than a 16-bit length can express. The call still returns 70000, but what
    // reaches the buffer is limited.
    EXPECT_EQ(70000u, drive->readObjDicEntry(large.data(), 70000, 0x1018, 2, true));
    // Byte 0 holds the low byte of the product code, so the read did take place. Offset 65535 lies
    // just past the largest 16-bit length and keeps its fill value 0xEE.
    EXPECT_EQ(0x34, large[0]);
    EXPECT_EQ(0xEE, large[65535]);

    // A write of more than that sends nothing and fails.
    const std::size_t before = twin(5).requests().size();
    const std::string tooLarge = OrxTest::messageOf<Orx::CSdoTransferException>(
        [&] { drive->writeObjDicEntry(large.data(), 70000, 0x2000, 0, true); });
    EXPECT_NE(std::string::npos, tooLarge.find("Invalid argument")) << tooLarge;
    // The number of requests is unchanged, so the size was refused before anything went to the
    // node.
    EXPECT_EQ(before, twin(5).requests().size());
}

// Each further logical device has its profile objects 0x800 higher, so Drive5b's 0x6041 is 0x6841
// on the node. The read fails there, and the message must name 0x6041, the index the caller used.
TEST_F(CANopenNetworkTest, ProfileObjectsOfTheSecondLogicalDeviceMoveButTheErrorNamesTheIndexGiven)
{
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    const std::string message = OrxTest::messageOf<Orx::CSdoTransferException>(
        [] { unsigned short s = 0; driver("Drive5b")->readObjDicEntry(&s, 2, 0x6041, 0, true); });
    EXPECT_FALSE(uploadsOf(twin(5), 0x6841, 0).empty());
    EXPECT_NE(std::string::npos, message.find("6041")) << message;
    EXPECT_EQ(std::string::npos, message.find("6841")) << message;
    // The log is compared with the caught message itself, which shows that the exception was
    // logged once and with the same text.
    EXPECT_EQ(1, exceptions.count("CSdoTransferException thrown: " + message));
}

TEST_F(CANopenNetworkTest, IdentityAndEmergencyTexts)
{
    const Zub::CIdentityObject identity = driver("Io6")->readIdentity();
    EXPECT_EQ(CANopenTest::VENDOR_ID, identity.vendorId());
    EXPECT_EQ(CANopenTest::PRODUCT_CODE, identity.productCode());
    EXPECT_EQ(6u, driver("Io6")->getNodeId());

    // Error code 0 means that the error has gone. The line then begins with "0x0000 - " and leaves
    // out the register and manufacturer part that the emergency test found.
    const Zub::CEmcyMsg solved(0, 0, 0);
    const std::string line = driver("Io6")->getDevErrMsgEx(solved);
    EXPECT_EQ(0u, line.find("0x0000 - "));
    EXPECT_EQ(std::string::npos, line.find("[Error Register"));
    EXPECT_EQ(driver("Io6")->getCANopenDevice()->getEmcyErrMsg(0x8110), driver("Io6")->getDevErrMsg(0x8110));
}

// The outer and inner guards on one thread show that the lock can be taken again by its holder.
// The second thread goes through Drive5b, so it is held up only if both drivers use one lock.
TEST_F(CANopenNetworkTest, DriversOfOneNodeShareItsRecursiveAccessLock)
{
    std::atomic<bool> locked{false};
    std::thread other;
    {
        Orx::CDeviceAcessGuard outer(driver("Drive5a"));
        Orx::CDeviceAcessGuard inner(driver("Drive5a"));
        other = std::thread([&] {
            Orx::CDeviceAcessGuard guard(driver("Drive5b"));
            locked = true;
        });
        // The other thread waits for this one; a short look shows it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // If the thread is slow to start, the flag is still false, so a loaded machine cannot make
        // this check fail.
        EXPECT_FALSE(locked);
    }
    // The closing brace above has released both guards. The lock becomes free with the second
    // release, and then the other thread can set the flag.
    EXPECT_TRUE(OrxTest::waitFor([&] { return locked.load(); }));
    other.join();
}

// A driver object on node 5 that is not attached, to run the preset
// entries of a given configuration.
std::unique_ptr<CTestCANopenDriver> presetDriver(const std::string& entries, const char* owner = "Drive5a")
{
    // Numbers the drivers Preset5_1, Preset5_2 and so on, so that no two of them share a name.
    static int count = 0;
    auto preset = std::make_unique<CTestCANopenDriver>("Preset5_" + std::to_string(++count),
                                                       CCANopenNetwork::driver(owner)->getCANopenDevice());
    preset->setProperties(OrxTest::parseXml("<Device><ObjDictEntries>" + entries + "</ObjDictEntries></Device>")
                              .get_child("Device"));
    return preset;
}

TEST_F(CANopenNetworkTest, PresetEntriesStopAtTheFirstFailedWrite)
{
    auto preset = presetDriver(R"(<ObjDictEntry Index="2100" Size="1" Value="44"/>
                                  <ObjDictEntry Index="2101" SubIndex="10" Size="2" Value="1"/>
                                  <ObjDictEntry Index="2102" Size="4" Value="2"/>)");
    ParloTest::CSdoStep refuse;
    refuse.action = ParloTest::CSdoStep::ABORT;
    refuse.abortCode = 0x06010002;
    // The steps answer the coming requests in turn: the default one lets the write of 0x2100
    // through, the second aborts that of 0x2101.
    twin(5).script({ParloTest::CSdoStep(), refuse});
    const std::string message =
        OrxTest::messageOf<Orx::CSdoTransferException>([&] { preset->writePreconfiguredObjDictEntries(); });
    EXPECT_NE(std::string::npos, message.find("2101")) << message;
    // Value 44 is 2Ch; sub-index "10" is 16.
    EXPECT_EQ((std::vector<unsigned char>{0x2C}), twin(5).object(0x2100, 0));
    // The refused download was sent and is counted. The third entry finds no request at all, since
    // the loop ended with the exception.
    EXPECT_EQ(1u, downloadsTo(twin(5), 0x2101, 16).size());
    EXPECT_TRUE(downloadsTo(twin(5), 0x2102, 0).empty());
}

TEST_F(CANopenNetworkTest, PresetEntriesAreAllParsedBeforeTheFirstWrite)
{
    auto preset = presetDriver(R"(<ObjDictEntry Index="2200" Size="1" Value="1"/>
                                  <ObjDictEntry Index="2201" Size="1" Value="2" Delay_ms="5"/>
                                  <ObjDictEntry Index="zz" Size="1" Value="3"/>)");
    // The third entry's index "zz" cannot be parsed. The first two are valid, but 0x2200 is not
    // written, so a bad entry leaves the node untouched.
    const std::string message = OrxTest::messageOf<boost::property_tree::ptree_bad_data>(
        [&] { preset->writePreconfiguredObjDictEntries(); });
    EXPECT_EQ("Value \"zz\" of ObjDictEntry Index is not a hexadecimal number from 0 to FFFF", message);
    EXPECT_TRUE(downloadsTo(twin(5), 0x2200, 0).empty());

    auto sized = presetDriver(R"(<ObjDictEntry Index="2300" Size="1" Value="1"/>
                                 <ObjDictEntry Index="2301" Size="3" Value="2"/>)");
    // Here the number is readable but a size of 3 is not accepted, which gives a configuration
    // exception instead. Again the valid entry before it is not sent.
    EXPECT_THROW(sized->writePreconfiguredObjDictEntries(), Orx::CConfigurationException);
    EXPECT_TRUE(downloadsTo(twin(5), 0x2300, 0).empty());
}

// Preset entries are not moved by 0x800 as reads through the driver are. Drive5b's entry 6040 goes
// to 0x6040, and an entry for its own profile object would have to say 6840.
TEST_F(CANopenNetworkTest, PresetEntriesOfAFurtherLogicalDeviceNameTheNodesRealObjects)
{
    auto preset = presetDriver(R"(<ObjDictEntry Index="6040" Size="2" Value="6"/>)", "Drive5b");
    preset->writePreconfiguredObjDictEntries();
    EXPECT_EQ(1u, downloadsTo(twin(5), 0x6040, 0).size());
    EXPECT_TRUE(downloadsTo(twin(5), 0x6840, 0).empty());
}

// Runs last: a second connect while connected, then a reconnect.
TEST_F(CANopenNetworkTest, ReconnectInitialisesAgainWithoutASecondPdoSet)
{
    Zub::CLogicalDevice* io = driver("Io6")->getCANopenDevice();
    ASSERT_EQ(1u, io->pdoList(Zub::CLogicalDevice::RX_PDO)->size());
    ASSERT_EQ(2u, io->pdoList(Zub::CLogicalDevice::TX_PDO)->size());
    // Earlier tests have written 0x2000 as well, so the present count is the base for comparison
    // rather than a fixed number.
    const std::size_t presets = downloadsTo(twin(5), 0x2000, 0).size();

    // Connected already: the network is not opened again, no node initialised.
    const std::string busy = OrxTest::messageOf<Orx::CDeviceAccessException>([] { bus()->connect(); });
    EXPECT_NE(std::string::npos, busy.find("(16d)")) << busy;
    EXPECT_TRUE(bus()->isConnected());
    EXPECT_EQ(presets, downloadsTo(twin(5), 0x2000, 0).size());

    bus()->disconnect();
    EXPECT_FALSE(bus()->isConnected());
    bus()->connect();
    EXPECT_TRUE(bus()->isConnected());
    // One more download means that the reconnect initialised node 5 once, not once for each of its
    // two drivers.
    EXPECT_EQ(presets + 1, downloadsTo(twin(5), 0x2000, 0).size());
    // The PDO lists live on through the disconnect. Adding the configured PDOs again would make
    // them two and four.
    EXPECT_EQ(1u, io->pdoList(Zub::CLogicalDevice::RX_PDO)->size());
    EXPECT_EQ(2u, io->pdoList(Zub::CLogicalDevice::TX_PDO)->size());
}

} // namespace
