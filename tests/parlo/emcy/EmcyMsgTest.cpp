/*
 * Checks that an emergency message keeps its fields in the eight CAN data bytes: code in bytes 0
 * and 1, register in byte 2, manufacturer field in bytes 3 to 7, low byte first. A message copied
 * or assigned from a plain frame therefore decodes without further steps and takes over that
 * frame's identifier. The text form adds the decoded fields to the frame's own text.
 */
#include "parlo/emcy/EmcyMsg.h"

#include <gtest/gtest.h>

namespace {

TEST(EmcyMsgTest, FieldsLiveInTheFrameBytes)
{
    Zub::CEmcyMsg message(0x8110, 0x11, 0xFF123456789AULL);
    EXPECT_EQ(0x8110, message.emergencyErrorCode());
    EXPECT_EQ(0x11, message.errorRegister());
    // Only the low 40 bits are kept.
    EXPECT_EQ(0x123456789AULL, message.manufacturerErrField());
    EXPECT_EQ(0x10, message[0]);
    EXPECT_EQ(0x81, message[1]);
    EXPECT_EQ(0x11, message[2]);
    EXPECT_EQ(0x9A, message[3]);
    EXPECT_EQ(0x12, message[7]);
    EXPECT_EQ(0u, message.getID());
    EXPECT_FALSE(message.isEmergencyRevolved());

    Zub::CEmcyMsg onId(0x85);
    EXPECT_EQ(0x85u, onId.getID());
    EXPECT_EQ(8, onId.getDataLen());
    // Code 0 makes this true, and a message built from an identifier alone has a zero code.
    EXPECT_TRUE(onId.isEmergencyRevolved());
    EXPECT_EQ(0u, onId.manufacturerErrField());
}

TEST(EmcyMsgTest, TextAppendsTheFields)
{
    Zub::CEmcyMsg message(0x8110, 0x11, 0x123456789AULL);
    message.setID(0x85);
    EXPECT_EQ("[ID:085] [R:0] [E:0] [L:8] [10 81 11 9A 78 56 34 12] - ec: 0x8110 reg: 0x11 mef: 0x123456789A",
              message.toString());
    const Zub::CCANMsg& asFrame = message;
    EXPECT_EQ(message.toString(), asFrame.toString());

    const Zub::CEmcyMsg small(0x3, 0x1, 0x5);
    // Code and manufacturer field are padded to at least two and eight digits, the register is
    // not.
    EXPECT_EQ("[ID:000] [R:0] [E:0] [L:8] [03 00 01 05 00 00 00 00] - ec: 0x03 reg: 0x1 mef: 0x00000005",
              small.toString());
}

TEST(EmcyMsgTest, TakesOverAnyFrame)
{
    Zub::CCANMsg frame(0x81, 8, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT);
    frame[0] = 0x00;
    frame[1] = 0x50;
    frame[2] = 0x04;
    frame.setTimestamp(1234);
    EXPECT_EQ(0x5000, Zub::CEmcyMsg::getEmergencyErrorCode(frame));

    const Zub::CEmcyMsg copy(frame);
    EXPECT_EQ(frame.getIdWord(), copy.getIdWord());
    EXPECT_EQ(1234u, copy.getTimestamp());
    EXPECT_EQ(0x5000, copy.emergencyErrorCode());
    EXPECT_EQ(0x04, copy.errorRegister());

    Zub::CEmcyMsg assigned(0x99);
    assigned = frame;
    EXPECT_EQ(0x81u, assigned.getID());
    EXPECT_TRUE(assigned.isExtended());
    // Rewrites the code alone; the register keeps its 0x04.
    assigned.setEmergencyErrorCode(0);
    EXPECT_TRUE(assigned.isEmergencyRevolved());
    EXPECT_EQ(0x04, assigned.errorRegister());
}

} // namespace
