/*
 * Drives a simulated CAN bus through its C functions: frames sent on one port arrive at the ports
 * of the other interfaces. An interface must be added first, and the id this returns is what a
 * port is opened with. The state of the bus lies outside the fixture, so it is reset before and
 * after each test. The last test uses driver-style functions on top of the same bus, which open a
 * device by the same id.
 */
#include "platform/can/net/VirtualCanNet.h"
#include "platform/can/vci3/vcinpl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class VirtualCanNetTest : public ::testing::Test
{
protected:
    void SetUp() override { vcanReset(); }
    void TearDown() override { vcanReset(); }

    // Returns the new interface's id or, on failure, a result code such as VCAN_PARAM for a
    // hardware id already in use. The identity starts zeroed and the copy leaves out the last
    // byte, so a name that is too long is cut but still terminated.
    static int64_t add(const char* hwid, int kind = VCAN_KIND_VCI3)
    {
        vcan_identity identity = {};
        identity.kind = kind;
        std::strncpy(identity.hwid, hwid, sizeof identity.hwid - 1);
        return vcanAddInterface(&identity);
    }
};

TEST_F(VirtualCanNetTest, FramesReachEveryOtherPortButNotTheSender)
{
    // The third interface is of another kind, which shows that frames cross between kinds.
    const int64_t a = add("A"), b = add("B"), c = add("C", VCAN_KIND_SYSTEC);
    int pa = 0, pb = 0, pc = 0;
    ASSERT_EQ(VCAN_OK, vcanPortOpen(a, 4, 4, &pa));
    ASSERT_EQ(VCAN_OK, vcanPortOpen(b, 4, 4, &pb));
    ASSERT_EQ(VCAN_OK, vcanPortOpen(c, 4, 4, &pc));
    vcan_frame out = {0x123, 0, 0, 2, {1, 2}};
    ASSERT_EQ(VCAN_OK, vcanPortSend(pa, &out, 0));
    vcan_frame in;
    EXPECT_EQ(VCAN_OK, vcanPortReceive(pb, &in, 100, nullptr));
    EXPECT_EQ(0x123u, in.id);
    EXPECT_EQ(VCAN_OK, vcanPortReceive(pc, &in, 100, nullptr));
    // The sender's own frame must not come back, so this wait is expected to run out.
    EXPECT_EQ(VCAN_TIMEOUT, vcanPortReceive(pa, &in, 10, nullptr));
    // The capture sees the frame without having a port of its own.
    EXPECT_EQ(VCAN_OK, vcanCapture(&in, 100));
    EXPECT_EQ(2, in.len);
}

TEST_F(VirtualCanNetTest, BadInputIsAnsweredWithItsResult)
{
    const int64_t a = add("A");
    EXPECT_EQ(VCAN_PARAM, add("A")); // same hardware id twice
    EXPECT_EQ(VCAN_PARAM, vcanAddInterface(nullptr));
    int port = 0;
    EXPECT_EQ(VCAN_NOT_FOUND, vcanPortOpen(999, 4, 4, &port));
    EXPECT_EQ(VCAN_PARAM, vcanPortOpen(a, 4, 4, nullptr));
    ASSERT_EQ(VCAN_OK, vcanPortOpen(a, 4, 4, &port));
    int other = 0;
    // An interface carries one port at a time, so a second open is refused while the first is
    // still open.
    EXPECT_EQ(VCAN_IN_USE, vcanPortOpen(a, 4, 4, &other));
    EXPECT_EQ(VCAN_PARAM, vcanPortSend(port, nullptr, 0));
    // A classic CAN frame holds at most 8 data bytes, so 9 is the first length to be refused.
    vcan_frame tooLong = {1, 0, 0, 9, {}};
    EXPECT_EQ(VCAN_PARAM, vcanPortSend(port, &tooLong, 0));
    // A valid frame, so that the unknown port is the only thing wrong in the send below.
    const vcan_frame fine = {1, 0, 0, 0, {}};
    EXPECT_EQ(VCAN_NOT_FOUND, vcanPortSend(12345, &fine, 0));
    EXPECT_EQ(VCAN_NOT_FOUND, vcanPortClose(12345));
    EXPECT_EQ(VCAN_NOT_FOUND, vcanRemoveInterface("nope"));
    EXPECT_EQ(VCAN_NOT_FOUND, vcanSetBusOff("nope", 1));
}

TEST_F(VirtualCanNetTest, FullReceiveQueueDropsAndReportsOverrun)
{
    const int64_t a = add("A");
    int port = 0;
    // The receive queue holds 2 frames and 3 are injected. Frames 1 and 2 stay and 3 is lost: a
    // full queue drops the newest frame, not the oldest.
    ASSERT_EQ(VCAN_OK, vcanPortOpen(a, 2, 2, &port));
    vcan_frame f = {0x1, 0, 0, 0, {}};
    for (uint32_t id = 1; id <= 3; ++id) {
        f.id = id;
        vcanInject(&f);
    }
    // Asking for the overrun does not clear it, since the first receive below still reports it.
    // That receive does clear it, and the second one reads 0.
    EXPECT_EQ(1, vcanPortOverrun(port));
    vcan_frame in;
    int overrun = 0;
    ASSERT_EQ(VCAN_OK, vcanPortReceive(port, &in, 10, &overrun));
    EXPECT_EQ(1u, in.id);
    EXPECT_EQ(1, overrun);
    ASSERT_EQ(VCAN_OK, vcanPortReceive(port, &in, 10, &overrun));
    EXPECT_EQ(2u, in.id);
    EXPECT_EQ(0, overrun);
}

TEST_F(VirtualCanNetTest, BusOffFillsTheTransmitBufferAndReceivesNothing)
{
    const int64_t a = add("A"), b = add("B");
    int pa = 0, pb = 0;
    // The last size is that of the transmit buffer. With 2, two sends are accepted while the bus
    // is off and the third finds the buffer full.
    ASSERT_EQ(VCAN_OK, vcanPortOpen(a, 4, 2, &pa));
    ASSERT_EQ(VCAN_OK, vcanPortOpen(b, 4, 4, &pb));
    ASSERT_EQ(VCAN_OK, vcanSetBusOff("A", 1));
    ASSERT_EQ(VCAN_OK, vcanSetStatusWord("A", 0xC0));
    vcan_frame f = {0x5, 0, 0, 0, {}};
    // VCAN_OK here only means that the frame was buffered. Nothing leaves the port, as the timeout
    // at the other one shows.
    EXPECT_EQ(VCAN_OK, vcanPortSend(pa, &f, 0));
    EXPECT_EQ(VCAN_OK, vcanPortSend(pa, &f, 0));
    EXPECT_EQ(VCAN_FULL, vcanPortSend(pa, &f, 5));
    vcan_frame in;
    EXPECT_EQ(VCAN_TIMEOUT, vcanPortReceive(pb, &in, 10, nullptr));
    // The opposite direction: a frame from the healthy port does not reach the one that is off.
    vcanPortSend(pb, &f, 0);
    EXPECT_EQ(VCAN_TIMEOUT, vcanPortReceive(pa, &in, 10, nullptr));
    uint32_t status = 0;
    int busOff = 0;
    // The status word comes back as it was set, and the bus-off state is reported separately from
    // it.
    ASSERT_EQ(VCAN_OK, vcanPortStatus(pa, &status, &busOff));
    EXPECT_EQ(0xC0u, status);
    EXPECT_EQ(1, busOff);
}

TEST_F(VirtualCanNetTest, UnpluggedInterfaceCarriesNothingUntilReplugged)
{
    const int64_t a = add("A"), b = add("B");
    int pa = 0, pb = 0;
    ASSERT_EQ(VCAN_OK, vcanPortOpen(a, 4, 4, &pa));
    ASSERT_EQ(VCAN_OK, vcanPortOpen(b, 4, 4, &pb));
    // The generation changes with the list of interfaces, so a caller can notice a change by
    // comparing two values.
    const uint32_t generation = vcanListGeneration();
    ASSERT_EQ(VCAN_OK, vcanRemoveInterface("B"));
    EXPECT_NE(generation, vcanListGeneration());
    vcan_frame f = {0x5, 0, 0, 0, {}};
    // Removing an interface also ends the port that was open on it.
    EXPECT_EQ(VCAN_NOT_FOUND, vcanPortSend(pb, &f, 0));
    EXPECT_EQ(VCAN_NOT_FOUND, vcanFindInterface("B", nullptr));
    // The interface returns under its old hardware id but with a new, higher id. The old id and
    // port are not revived, so a port has to be opened again.
    const int64_t again = vcanReplugInterface("B");
    EXPECT_GT(again, b);
    int pb2 = 0;
    ASSERT_EQ(VCAN_OK, vcanPortOpen(again, 4, 4, &pb2));
    ASSERT_EQ(VCAN_OK, vcanPortSend(pa, &f, 0));
    vcan_frame in;
    EXPECT_EQ(VCAN_OK, vcanPortReceive(pb2, &in, 100, nullptr));
}

TEST_F(VirtualCanNetTest, ForcedResultsArePlayedInOrder)
{
    // Queues the result 7 for two calls. The return value of the take tells whether a result was
    // waiting, and the result itself comes through the pointer, so the third take returns 0.
    vcanForceResult("fn", 7, 2);
    int64_t r = 0;
    EXPECT_EQ(1, vcanTakeForcedResult("fn", &r));
    EXPECT_EQ(7, r);
    EXPECT_EQ(1, vcanTakeForcedResult("fn", &r));
    EXPECT_EQ(0, vcanTakeForcedResult("fn", &r));
    EXPECT_EQ(0, vcanTakeForcedResult(nullptr, &r));
}

TEST_F(VirtualCanNetTest, Vci3StandInRefusesBadHandlesAndPointers)
{
    // Points at real memory that is no handle, so a check for null alone would not be enough to
    // refuse it.
    int dummy = 0;
    VCI3_HANDLE bogus = &dummy;
    VCI3_CANMSG msg = {};
    VCI3_CHANSTATUS status;
    VCI3_DEVICEINFO info;
    EXPECT_EQ(VCI3_E_INVALIDARG, vciEnumDeviceOpen(nullptr));
    EXPECT_EQ(VCI3_E_INVALIDARG, vciEnumDeviceNext(bogus, &info));
    EXPECT_EQ(VCI3_E_INVALIDARG, vciEnumDeviceClose(bogus));
    EXPECT_EQ(VCI3_E_INVALIDARG, vciDeviceClose(nullptr));
    EXPECT_EQ(VCI3_E_INVALIDARG, canChannelSendMessage(bogus, 0, &msg));
    EXPECT_EQ(VCI3_E_INVALIDARG, canChannelReadMessage(bogus, 0, &msg));
    EXPECT_EQ(VCI3_E_INVALIDARG, canChannelGetStatus(bogus, &status));
    EXPECT_EQ(VCI3_E_INVALIDARG, canControlStart(bogus, 1));
    EXPECT_EQ(VCI3_E_INVALIDARG, vciFindDeviceByHwid(nullptr, nullptr));
    VCI3_HANDLE device = nullptr;
    // Nothing has been added since the reset, so no device has this id.
    EXPECT_EQ(VCI3_E_NOT_FOUND, vciDeviceOpen(42, &device));
    const int64_t id = add("HW1");
    ASSERT_EQ(VCI3_OK, vciDeviceOpen(id, &device));
    VCI3_HANDLE second = nullptr;
    EXPECT_EQ(VCI3_E_BUSY, vciDeviceOpen(id, &second));
    VCI3_HANDLE channel = nullptr;
    ASSERT_EQ(VCI3_OK, canChannelOpen(device, 0, 0, &channel));
    // The channel handle is valid, but the channel was opened without being initialized, so
    // sending gives a different error from that of a bad handle.
    EXPECT_EQ(VCI3_E_NOT_INITIALIZED, canChannelSendMessage(channel, 0, &msg));
    EXPECT_EQ(VCI3_OK, canChannelClose(channel));
    // Closing ends the handle, and a second close is answered like any unknown handle.
    EXPECT_EQ(VCI3_E_INVALIDARG, canChannelClose(channel));
    EXPECT_EQ(VCI3_OK, vciDeviceClose(device));
}

} // namespace
