// The CiA 434 value types shared by the master-side pumps and the slaves.
#include "parlo/emcy/EmcyErrCode.h"
#include "parlo/profiles/ds434/ControlWord.h"
#include "parlo/profiles/ds434/EmcyErrCode.h"
#include "parlo/profiles/ds434/FSAState.h"
#include "parlo/profiles/ds434/OperationCommand.h"
#include "parlo/profiles/ds434/PumpStatusWord.h"
#include "parlo/profiles/ds434/StatusWord.h"
#include "zub/EnumStringMap.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zub;

// Each setter replaces its own field and keeps the bits around it. The command field of the
// control word is the low five bits, so 26h is cut to 6 and the upper bits E0h stay.
TEST(DS434Types, SettingACommandChangesOnlyItsBits)
{
    DS434::CControlWord control(0xE0);
    control.setFSACommand(0x26);
    EXPECT_EQ(static_cast<unsigned char>(control), 0xE6);
    EXPECT_EQ(control.FSACommand(), 6);

    DS434::COperationCommand command(0x40FF);
    // The old low byte FFh is replaced, not merged: merging 41h into it would leave 40FFh.
    command.setCommand(0x41);
    EXPECT_EQ(static_cast<unsigned short>(command), 0x4041);
    EXPECT_EQ(command.command(), 0x41);

    DS434::CStatusWord status(0xA3);
    // The state is the low four bits: A3h becomes A8h, where merging 8 into the old 3 would give
    // ABh.
    status.setFSAState(DS434::FSA_STATE_DIRECT_EXECUTION);
    EXPECT_EQ(static_cast<unsigned char>(status), 0xA8);
    EXPECT_EQ(status.FSAState(), 8);
}

// Fields are printed as masked values without shifting them down, so the toggle bit shows as 128
// in a control word and as 16384 in an operation command.
TEST(DS434Types, TextForms)
{
    EXPECT_EQ(DS434::CControlWord(0x86).toString(), "0x86 [T:128 RSS:0 CS:0 CMD:6]");
    EXPECT_EQ(DS434::CControlWord(0).toString(), "0x0 [T:0 RSS:0 CS:0 CMD:0]");
    EXPECT_EQ(DS434::CControlWord(0x7F).toString(), "0x7f [T:0 RSS:64 CS:32 CMD:31]");
    EXPECT_EQ(DS434::COperationCommand(0x4041).toString(), "0x4041 [BM:0 T:16384 CMD:65]");
    // 32 characters do not fit: the closing bracket is cut.
    EXPECT_EQ(DS434::COperationCommand(0xC041).toString(), "0xc041 [BM:32768 T:16384 CMD:65");
}

TEST(DS434Types, PumpStatusBits)
{
    // 06h sets bits 1 and 2. Dosing and referenced are read from these, and calibrated lies
    // outside them.
    const DS434Pump::CStatusWord status(0x06);
    EXPECT_FALSE(status.isCalibrated());
    EXPECT_TRUE(status.isDosing());
    EXPECT_TRUE(status.isReferenced());
}

TEST(DS434Types, StateNames)
{
    const std::string none = "none";
    const CEnumStringMap& names = DS434::fsaStateNames();
    // Both calls return the same object, so the names live in one shared map.
    EXPECT_EQ(&names, &DS434::fsaStateNames());
    const std::pair<int, const char*> table[] = {
        {0, "Reserved"},    {1, "Idle"},        {2, "Config"}, {3, "Non-operating"},    {4, "Operating"},
        {5, "Terminated"},  {6, "Interrupted"}, {7, "Error"},  {8, "Direct execution"}, {15, "Invalid"},
    };
    for (const auto& [state, name] : table)
        EXPECT_EQ(names.toString(state, none), name) << state;
    // 9 and 14 are the two ends of the gap between the named states 8 and 15; there the caller's
    // default comes back.
    EXPECT_EQ(names.toString(9, none), "none");
    EXPECT_EQ(names.toString(14, none), "none");
}

// The look-up goes from the pump's own texts to those of CiA 434 and then to those of CiA 301.
TEST(DS434Types, EmergencyTextsFallBackStepByStep)
{
    EXPECT_STREQ(DS434::EmcyErrCode::toString(0xF011), "Invalid operation command; command unknown");
    EXPECT_STREQ(DS434::EmcyErrCode::toString(0xF033), "CPRAM; parameter locator inconsistency");
    // Gaps of the CiA 434 table and other codes get the CiA 301 texts.
    EXPECT_STREQ(DS434::EmcyErrCode::toString(0xF013), DS301::EmcyErrCode::toString(0xF013));
    EXPECT_STREQ(DS434::EmcyErrCode::toString(0x8110), "CAN Overrun (Object lost)");

    EXPECT_STREQ(DS434Pump::EmcyErrCode::toString(0xF052), "Generic valve error");
    // The comparison is exact, so the blank at the end belongs to the text.
    EXPECT_STREQ(DS434Pump::EmcyErrCode::toString(0xF055), "Motor error: return ");
    // F011h has no text of the pump's own and gets the CiA 434 one. F058h is in neither table and
    // falls through to CiA 301.
    EXPECT_STREQ(DS434Pump::EmcyErrCode::toString(0xF011), "Invalid operation command; command unknown");
    EXPECT_STREQ(DS434Pump::EmcyErrCode::toString(0xF058), DS301::EmcyErrCode::toString(0xF058));
}
