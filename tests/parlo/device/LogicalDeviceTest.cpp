/*
 * Checks how a logical device turns object accesses into accesses on its remote device. The first
 * tests need no network: they cover index arithmetic, the one-time link to the remote device,
 * event filtering and emergency texts. The tests on the LogicalDeviceTest fixture run against a
 * scripted peer and compare the SDO accesses it saw, written as R or W, index, subindex and, for a
 * write, the value. Process data calls go either to the image or by SDO, depending on the node
 * state, the transfer mode and the entries in the image.
 */
#include "parlo/device/LogicalDevice.h"

#include "parlo/common/DeviceTypeObject.h"
#include "parlo/device/ProcessDataImage.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/device/DeviceNetwork.h"
#include "zub/EventListener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ParloTest::DeviceNetworkTest;
using Zub::CLogicalDevice;

// Each logical device has a window of 0x800 indices, the first one starting at 0x6000. An index
// moves by 0x800 times the device number, but only if it lies in the first window: 0x6041 becomes
// 0x6841 for device 1, while 0x1000, 0x5FFF and the already moved 0x6800 stay as they are.
TEST(LogicalDeviceIndexTest, ProfileRangeMovesByDevice)
{
    Zub::CRemoteDevice node(5);
    CLogicalDevice first(&node, 0);
    CLogicalDevice second(&node, 1);
    struct Case { unsigned short index, mapped; };
    for (const Case& c : {Case{0x6041, 0x6841}, Case{0x6000, 0x6800}, Case{0x67FF, 0x6FFF},
                          Case{0x1000, 0x1000}, Case{0x6800, 0x6800}, Case{0x5FFF, 0x5FFF}}) {
        EXPECT_EQ(c.mapped, second.logicalDeviceObjDictIdx(c.index)) << std::hex << c.index;
        // Device 0 has a shift of zero, so each index in the table comes back unchanged.
        EXPECT_EQ(c.index, first.logicalDeviceObjDictIdx(c.index)) << std::hex << c.index;
    }
    EXPECT_EQ(0x6041, second.baseObjdDicIndex(0x6841));
    EXPECT_EQ(0x1000, second.baseObjdDicIndex(0x1000));
    // The way back takes off 0x800 without checking that the index lies in this device's window,
    // so 0x6000 ends up below the profile range. The caller has to pass an index that belongs to
    // the device.
    EXPECT_EQ(0x5800, second.baseObjdDicIndex(0x6000));
    // The device number is (index - 0x6000) / 0x800, here 0x3FFF / 0x800 = 7, the last window.
    // Indices outside 0x6000 to 0x9FFF belong to no device and give -22.
    EXPECT_EQ(7, CLogicalDevice::logicalDeviceIndexFromObjDicIndex(0x9FFF));
    EXPECT_EQ(1, CLogicalDevice::logicalDeviceIndexFromObjDicIndex(0x6800));
    EXPECT_EQ(0, CLogicalDevice::logicalDeviceIndexFromObjDicIndex(0x6000));
    EXPECT_EQ(-22, CLogicalDevice::logicalDeviceIndexFromObjDicIndex(0x5FFF));
    EXPECT_EQ(-22, CLogicalDevice::logicalDeviceIndexFromObjDicIndex(0xA000));
}

// The link is made in the constructor or once later, and then it is fixed: another call answers -1
// and keeps the first device. A null pointer is refused with -22 and leaves the object free to be
// linked afterwards.
TEST(LogicalDeviceWiringTest, RemoteDeviceIsSetOnce)
{
    Zub::CRemoteDevice node(5);
    Zub::CRemoteDevice other(6);
    CLogicalDevice built(&node, 0);
    EXPECT_EQ(-1, built.setCANopenNode(&other));
    EXPECT_EQ(&node, built.CANopenNode());

    CLogicalDevice late(nullptr, 1);
    EXPECT_EQ(-22, late.setCANopenNode(nullptr));
    EXPECT_EQ(nullptr, late.processDataImage());
    EXPECT_EQ(0, late.setCANopenNode(&other));
    EXPECT_EQ(&other, late.CANopenNode());
    EXPECT_EQ(other.processDataImage(), late.processDataImage());
    // Linking also enters the object in the remote device's list. The position there follows the
    // order of registration, not the device number: device 1 sits at position 0 because it is the
    // only one.
    EXPECT_EQ(&late, other.logicalDeviceAt(0));
    EXPECT_EQ(1, late.logicalDeviceIndex());
}

// Without a remote device each of these calls has to return -22 instead of following the null
// pointer.
TEST(LogicalDeviceWiringTest, WithoutRemoteDeviceAccessesFailCleanly)
{
    CLogicalDevice alone(nullptr, 0);
    unsigned int value = 0;
    EXPECT_EQ(-22, alone.readObjDicEntry(&value, 4, 0x1000, 0, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ(-22, alone.writeObjDicEntry(&value, 4, 0x6040, 0, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ(-22, alone.readProcData(&value, 4, 0x6041, 0, Zub::ENDIAN_CANOPEN,
                                      Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(-22, alone.writeProcData(&value, 4, 0x6040, 0, Zub::TRANSMIT_IMMEDIATELY, Zub::ENDIAN_CANOPEN));
    unsigned short code = 0;
    EXPECT_EQ(-22, alone.getLastDevError(code));
    { Zub::CLogicalDeviceAccessGuard guard(&alone); }
    // The guard has to cope with no logical device at all, as well as with one that has no remote
    // device.
    Zub::CLogicalDeviceAccessGuard nothing(nullptr);
}

// Keeps the event numbers in order of arrival, so one comparison shows both which events passed
// the filter and in what sequence.
class CEventRecorder : public Zub::IEventListener
{
public:
    void deviceEvent(int event) override { events.push_back(event); }
    std::vector<int> events;
};

// Event n passes if bit n modulo 32 of the flags is set. With flags 0x2, event 1 passes, event 33
// passes because 33 modulo 32 is 1, and event 2 would need bit 2 and is dropped.
TEST(LogicalDeviceEventTest, EventsPassTheirFlagBit)
{
    CLogicalDevice device(nullptr, 0);
    // No listener is set yet, so the call must simply return.
    device.emitDeviceEvent(1);
    CEventRecorder recorder;
    device.setEventListener(&recorder);
    // A listener is there but no flag has been set, so this event is dropped; that is why the
    // expected list holds a single 1.
    device.emitDeviceEvent(1);
    device.setEventFlags(Zub::CHasFlags<unsigned int>(0x2));
    EXPECT_EQ(0x2u, static_cast<unsigned int>(device.eventFlags()));
    device.emitDeviceEvent(1);
    device.emitDeviceEvent(33);
    device.emitDeviceEvent(2);
    EXPECT_EQ((std::vector<int>{1, 33}), recorder.events);
}

// A profile with its own EMCY texts.
class CProfileTexts : public CLogicalDevice
{
public:
    using CLogicalDevice::CLogicalDevice;
    const char* getEmcyErrMsg(int code) const override
    {
        return code == 0xFF01 ? "Pump blocked" : CLogicalDevice::getEmcyErrMsg(code);
    }
};

// getEmcyErrMsgEx is not overridden by the profile class, yet it must find the profile's text, so
// it has to go through the virtual getEmcyErrMsg.
TEST(LogicalDeviceEventTest, EmcyTextsComeThroughTheVirtualSlot)
{
    Zub::CRemoteDevice node(5);
    CProfileTexts device(&node, 0);
    EXPECT_EQ("Pump blocked", device.getEmcyErrMsgEx(Zub::CEmcyMsg(0xFF01, 0, 0)));
    EXPECT_EQ("Communication", device.getEmcyErrMsgEx(Zub::CEmcyMsg(0x8100, 0, 0)));
    // The lookup goes by the exact code: 0x8100 has a text of its own, 0x8111 has none and gets
    // the general answer.
    EXPECT_STREQ("Unknown emergency error code", device.getEmcyErrMsg(0x8111));
}

class LogicalDeviceTest : public DeviceNetworkTest
{
protected:
    // The remote device comes from the base fixture, so it exists before these three and outlives
    // them. They register in this order, which makes each one's position equal to its device
    // number.
    LogicalDeviceTest() : first(device.get(), 0), second(device.get(), 1), third(device.get(), 2) {}

    CLogicalDevice first;
    CLogicalDevice second;
    CLogicalDevice third;
};

TEST_F(LogicalDeviceTest, ObjectAccessMovesProfileIndices)
{
    peer().setU16(0x6841, 0, 0x1234);
    peer().setU32(0x1000, 0, 0x191);
    peer().setU16(0x6800, 0, 7);
    unsigned short word = 0;
    unsigned int type = 0;
    EXPECT_EQ(0, second.readObjDicEntry(&word, 2, 0x6041, 0, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ(0x1234, word);
    EXPECT_EQ(0, second.readObjDicEntry(&type, 4, 0x1000, 0, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ(0, second.readObjDicEntry(&word, 2, 0x6800, 0, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ(0, second.writeObjDicEntry(&word, 2, 0x6040, 0, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ(0, second.accessObjDicEntry(&word, 2, 0x6041, 0, Zub::ENDIAN_CANOPEN, Zub::DATA_ACCESS_READ));
    EXPECT_EQ(0, second.accessObjDicEntry(&word, 2, 0x6040, 0, Zub::ENDIAN_CANOPEN, Zub::DATA_ACCESS_WRITE));
    // The first write sends the 7 just read from 0x6800, the last one the 0x1234 read again from
    // 0x6841, so the written values confirm the reads before them.
    EXPECT_EQ((std::vector<std::string>{"R6841/00", "R1000/00", "R6800/00", "W6840/00=0007", "R6841/00",
                                        "W6840/00=1234"}),
              accesses());
}

// Device 0 takes its type from 0x1000, the others from 0x67FF moved into their window: 0x67FF + 2
// * 0x800 = 0x77FF for the third. The low word is the profile number, the high word the additional
// information.
TEST_F(LogicalDeviceTest, DeviceTypeOfEachLogicalDevice)
{
    peer().setU32(0x1000, 0, 0x00020191);
    peer().setU32(0x77FF, 0, 0x00010192);
    Zub::CDeviceTypeObject type;
    ASSERT_EQ(0, first.readDeviceType(type));
    EXPECT_EQ(0x0191, type.deviceProfileNumber());
    ASSERT_EQ(0, third.readDeviceType(type));
    EXPECT_EQ(0x0192, type.deviceProfileNumber());
    EXPECT_EQ(0x0001, type.additionalInformation());
    EXPECT_EQ((std::vector<std::string>{"R1000/00", "R77FF/00"}), accesses());

    ParloTest::CDiagCapture diag;
    // The second device's type would be at 0x6FFF, which the peer does not hold. The log shows the
    // same code twice, since 1036 is 0x040c.
    EXPECT_EQ(-1036, second.readDeviceType(type));
    EXPECT_EQ(1, diag.countContaining("Return code  -1036 0x040c"));
}

TEST_F(LogicalDeviceTest, OperationalReadsComeFromTheImage)
{
    Zub::CProcessDataImage* image = device->processDataImage();
    image->addInputProcessData(2, 0x6841, 0);
    peer().setU16(0x6841, 0, 0x0237);
    // This copies 0x0237 into the image. The peer's value changes only afterwards, so the value a
    // read returns tells which of the two sources answered.
    ASSERT_EQ(0, device->initCommParam());
    peer().setU16(0x6841, 0, 0x0637);
    peer().clearFrames();

    device->start(false);
    unsigned short status = 0;
    Zub::CRemoteObjDicEntry entry(&status, 2, 0x6041, 0);
    EXPECT_EQ(0, second.readProcData(entry, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(0x0237, status);
    // The index is moved to 0x6841 for the access only. If it stayed moved, the caller's entry
    // would no longer name the object the caller asked for.
    EXPECT_EQ(0x6041, entry.index());
    EXPECT_TRUE(peer().requests().empty());

    // Mode 1 always asks the node.
    EXPECT_EQ(0, second.readProcData(entry, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_SDO));
    EXPECT_EQ(0x0637, status);
    EXPECT_EQ(0x6041, entry.index());
    EXPECT_EQ((std::vector<std::string>{"R6841/00"}), accesses());

    // An output read looks for an output entry, which there is not.
    peer().clearFrames();
    ParloTest::CDiagCapture diag;
    EXPECT_EQ(0, second.readOutputProcData(entry, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(1, diag.count("Node 5 - No process data entry Idx: 00006841, Sub: 00000000"));
    EXPECT_EQ((std::vector<std::string>{"R6841/00"}), accesses());
}

// An object without an image entry is no error in either direction: the call logs the miss, goes
// by SDO and returns 0. TRANSMIT_LATER does not hold the write back on this path.
TEST_F(LogicalDeviceTest, ObjectsOutsideTheImageGoBySdo)
{
    peer().setU32(0x6064, 0, 42);
    device->start(false);
    ParloTest::CDiagCapture diag;
    unsigned int position = 0;
    EXPECT_EQ(0, first.readProcData(&position, 4, 0x6064, 0, Zub::ENDIAN_CANOPEN,
                                    Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(42u, position);
    EXPECT_EQ(1, diag.count("Node 5 - No process data entry Idx: 00006064, Sub: 00000000"));
    EXPECT_EQ(0, first.writeProcData(&position, 4, 0x6064, 0, Zub::TRANSMIT_LATER, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ(2, diag.count("Node 5 - No process data entry Idx: 00006064, Sub: 00000000"));
    EXPECT_EQ((std::vector<std::string>{"R6064/00", "W6064/00=0000002A"}), accesses());
}

// The image has an output entry, but before the node is operational it is passed over: both
// transmission times end in an SDO download and no PDO is sent.
TEST_F(LogicalDeviceTest, WritesBeforeOperationalAreConfirmedDownloads)
{
    device->processDataImage()->addOutputProcessData(2, 0x6840, 0);
    ParloTest::CDiagCapture diag;
    unsigned short control = 0x0F;
    for (Zub::eTimeOfTransmission time : {Zub::TRANSMIT_LATER, Zub::TRANSMIT_IMMEDIATELY}) {
        // A new entry is needed in each round, because a download empties the one it sends.
        Zub::CRemoteObjDicEntry entry(&control, 2, 0x6040, 0);
        EXPECT_EQ(0, second.writeProcData(entry, time, Zub::ENDIAN_CANOPEN));
        EXPECT_EQ(0x6040, entry.index());
    }
    EXPECT_EQ(2, diag.count("Node 5 nodestate != OPERATIONAL"));
    EXPECT_EQ((std::vector<std::string>{"W6840/00=000F", "W6840/00=000F"}), accesses());
    EXPECT_TRUE(tx.pdoTexts().empty());
}

TEST_F(LogicalDeviceTest, CallersEntryKeepsItsIndexAfterFailures)
{
    ParloTest::CSdoStep refuse;
    refuse.action = ParloTest::CSdoStep::ABORT;
    refuse.abortCode = 0x06010002; // read only
    unsigned short value = 0;
    Zub::CRemoteObjDicEntry entry(&value, 2, 0x6041, 0);
    // The node has not been started, so the read goes by SDO although the mode asks for the image,
    // and the peer has no 0x6841 to offer.
    EXPECT_EQ(-1036, second.readProcData(entry, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(0x6041, entry.index());
    peer().script({refuse});
    EXPECT_EQ(-1035, second.writeProcData(entry, Zub::TRANSMIT_LATER, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ(0x6041, entry.index());
    // The refused download stored the value all the same.
    peer().removeObject(0x6841, 0);
    // From here on the image would be used, but it has no entry for the object, so these calls
    // still reach the node and fail there.
    device->start(false);
    EXPECT_EQ(-1036, second.readOutputProcData(entry, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(0x6041, entry.index());
    // A download empties the entry it sends: the next write takes a new one.
    Zub::CRemoteObjDicEntry next(&value, 2, 0x6041, 0);
    peer().script({refuse});
    EXPECT_EQ(-1035, second.writeProcData(next, Zub::TRANSMIT_IMMEDIATELY, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ(0x6041, next.index());
}

// Six bytes meet a buffer of four. The call returns -1043 but has filled the buffer with the first
// four bytes, so an error here does not mean the buffer is untouched.
TEST_F(LogicalDeviceTest, LongAnswerIntoAShortBufferIsCutAndReported)
{
    peer().setObject(0x6841, 0, {1, 2, 3, 4, 5, 6});
    unsigned char buffer[4] = {};
    EXPECT_EQ(-1043, second.readProcData(buffer, 4, 0x6041, 0, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_SDO));
    EXPECT_EQ(4, buffer[3]);
}

} // namespace
