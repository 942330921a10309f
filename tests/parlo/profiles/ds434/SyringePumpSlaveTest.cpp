// The syringe-pump slave: its objects, the write checks of the syringe and
// valve objects, and the direct commands it accepts before and after init.
#include "parlo/emcy/SlaveErrorHandler.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "tests/parlo/profiles/ds434/TestLabSlaves.h"

#include <gtest/gtest.h>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace SyringePumpSlaveTests {

using namespace Zub;

namespace {

// The four answers the write checks give here: wrong device state, a zero where none is allowed,
// and a valve value above or below its limits.
constexpr std::uint32_t ABORT_DEVICE_STATE = 0x08000022u;
constexpr std::uint32_t ABORT_RANGE = 0x06090030u;
constexpr std::uint32_t ABORT_TOO_HIGH = 0x06090031u;
constexpr std::uint32_t ABORT_TOO_LOW = 0x06090032u;

class SyringePumpSlaveTest : public ::testing::Test
{
protected:
    void toIdle() { ASSERT_EQ(pump.write(0x6001, 0, 0x81, 1), 0u); }
    // Direct execution is entered from Idle, so 81h goes first and 06h second. A failed ASSERT
    // leaves just this helper, not the calling test, which then goes on in the wrong state.
    void toDirectExecution()
    {
        toIdle();
        ASSERT_EQ(pump.write(0x6001, 0, 0x06, 1), 0u);
        ASSERT_EQ(pump.FSAStatus(), 8);
    }

    ParloTest::CTestPumpSlave pump{12};
};

} // namespace

TEST_F(SyringePumpSlaveTest, ObjectsAndInitialValues)
{
    struct Case { unsigned short index; unsigned char sub; std::uint32_t value; };
    // Values straight after construction, before any state command or init; 6060h sub 1 and 6064h
    // both start at 1, which ValveChecks builds on.
    const Case cases[] = {
        {0x1000, 0, 0x010201B2}, {0x6021, 0, 3}, {0x6022, 0, 2}, {0x6022, 1, 1}, {0x6022, 2, 1},
        {0x6023, 0, 2},          {0x6023, 2, 1}, {0x6028, 0, 0}, {0x6040, 0, 1}, {0x6042, 0, 1},
        {0x6054, 0, 1},          {0x6060, 0, 1}, {0x6060, 1, 1}, {0x6061, 1, 2}, {0x6062, 1, 1},
        {0x6063, 1, 0},          {0x6064, 0, 1}, {0x6002, 0, 15}, {0x601A, 1, 0x80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pump.read(c.index, c.sub), c.value) << std::hex << c.index << " sub " << int(c.sub);
    // Read-only objects refuse writes.
    EXPECT_EQ(pump.write(0x6021, 0, 0, 2), 0x06010002u);
    EXPECT_EQ(pump.write(0x6029, 0, 5, 4), 0x06010002u);
    EXPECT_EQ(pump.write(0x6040, 1, 5, 4), 0x06010002u);
}

TEST_F(SyringePumpSlaveTest, SyringeParametersOnlyInIdleAndNotZero)
{
    struct Case { unsigned short index; unsigned char sub; bool zeroAllowed; };
    // Zero is a legal value for sub 1 of 6022h and 6023h; the other five objects refuse it.
    const Case cases[] = {
        {0x6022, 1, true}, {0x6022, 2, false}, {0x6023, 1, true}, {0x6023, 2, false},
        {0x6027, 0, false}, {0x6028, 0, false}, {0x602E, 0, false},
    };
    // The value 5 would be legal for all of these, so the abort can come from the state check
    // alone. This loop has to run before toIdle().
    for (const Case& c : cases)
        EXPECT_EQ(pump.write(c.index, c.sub, 5, 4), ABORT_DEVICE_STATE) << std::hex << c.index;
    toIdle();
    for (const Case& c : cases) {
        // Kept to show that a refused zero leaves the old value in place instead of being stored
        // and then reported.
        const std::uint32_t before = pump.read(c.index, c.sub);
        EXPECT_EQ(pump.write(c.index, c.sub, 0, 4), c.zeroAllowed ? 0u : ABORT_RANGE) << std::hex << c.index;
        EXPECT_EQ(pump.read(c.index, c.sub), c.zeroAllowed ? 0u : before);
        EXPECT_EQ(pump.write(c.index, c.sub, 250, 4), 0u);
        EXPECT_EQ(pump.read(c.index, c.sub), 250u);
    }
    // Leaving Idle closes the parameters again: 7 is refused and the 250 written in the loop
    // stays.
    ASSERT_EQ(pump.write(0x6001, 0, 0x06, 1), 0u);
    EXPECT_EQ(pump.write(0x6022, 2, 7, 4), ABORT_DEVICE_STATE) << "valid, but not in direct execution";
    EXPECT_EQ(pump.read(0x6022, 2), 250u);
}

TEST_F(SyringePumpSlaveTest, ValveChecks)
{
    // Sub 1 of 6060h takes 1 and 2. The refused 0 and 3 must leave the initial 1 untouched, which
    // the read checks before 2 is accepted.
    EXPECT_EQ(pump.write(0x6060, 1, 0, 1), ABORT_TOO_LOW);
    EXPECT_EQ(pump.write(0x6060, 1, 3, 1), ABORT_TOO_HIGH);
    EXPECT_EQ(pump.read(0x6060, 1), 1u);
    EXPECT_EQ(pump.write(0x6060, 1, 2, 1), 0u);
    EXPECT_EQ(pump.read(0x6060, 1), 2u);

    // 6064h shares the upper limit of 2 but takes 0 as well.
    EXPECT_EQ(pump.write(0x6064, 0, 3, 1), ABORT_TOO_HIGH);
    EXPECT_EQ(pump.write(0x6064, 0, 0, 1), 0u) << "no lower bound";
    EXPECT_EQ(pump.write(0x6064, 0, 2, 1), 0u);
    EXPECT_EQ(pump.read(0x6064, 0), 2u);

    // What an RPDO brings is stored as sent.
    CLocalObjDicEntry* entry = pump.findObjDicEntry(CObjDicIndex(0x6064, 0));
    ASSERT_NE(entry, nullptr);
    const std::uint8_t three = 3;
    // The write handler is called directly with a hand-made request marked as PDO data. newData
    // points at the local variable, which has to live until the call returns.
    CObjDicWriteParam param;
    param.newData = &three;
    param.source = 1;
    param.pdoFlag = 1;
    {
        // A direct call into the device object needs the dictionary guard held by the caller. The
        // block releases it before the pump is read again.
        CObjDicAccessGuard guard(pump.objectDictionary());
        EXPECT_TRUE(pump.recording().onValveSwitchWrite(entry, param));
    }
    EXPECT_EQ(param.abortCode, 0u);
    // The same 3 that an SDO write was refused above is now stored, with no abort code set.
    EXPECT_EQ(pump.read(0x6064, 0), 3u);
}

TEST_F(SyringePumpSlaveTest, DosingObjectsTakeAnyValue)
{
    // No state command comes first, so these writes also show that the dosing objects are not tied
    // to Idle. FFFFFFF0h would fail on any upper limit.
    for (unsigned short index : {0x6050, 0x6052, 0x6032, 0x6034, 0x6041, 0x6053}) {
        EXPECT_EQ(pump.write(index, 0, 0xFFFFFFF0u, 4), 0u) << std::hex << index;
        EXPECT_EQ(pump.read(index, 0), 0xFFFFFFF0u);
    }
    EXPECT_EQ(pump.write(0x6054, 1, 77, 4), 0u);
}

TEST_F(SyringePumpSlaveTest, CommandsBeforeAndAfterInit)
{
    toDirectExecution();
    // 30h-33h from the start.
    ASSERT_EQ(pump.write(0x6010, 0, 0x4033, 2), 0u);
    EXPECT_EQ(pump.executed(), (std::vector<unsigned short>{0x4033}));
    // A dose before init: refused with an emergency.
    ASSERT_EQ(pump.write(0x6010, 0, 0x0041, 2), 0u);
    // The write to 6010h itself succeeds; the refusal shows in the unchanged list of executed
    // commands and in the low 16 bits of the recorded error.
    EXPECT_EQ(pump.executed().size(), 1u);
    EXPECT_EQ(pump.errorHandler()->recordedError(1) & 0xFFFFu, 0xF011u);

    // Called twice to show that a repeated init leaves the command set usable and the list of
    // executed commands intact.
    pump.init();
    pump.init();
    ASSERT_EQ(pump.write(0x6010, 0, 0x4041, 2), 0u);
    ASSERT_EQ(pump.write(0x6010, 0, 0x0050, 2), 0u);
    // The list holds whole control words: 4041h appears with its upper byte, though the command is
    // 41h.
    EXPECT_EQ(pump.executed(), (std::vector<unsigned short>{0x4033, 0x4041, 0x0050}));

    auto& d = pump.recording();
    CObjDicAccessGuard guard(pump.objectDictionary());
    for (int code : {0x30, 0x31, 0x32, 0x33, 0x40, 0x41, 0x42, 0x4F, 0x50})
        EXPECT_TRUE(d.isDirectCommandSupported(static_cast<std::uint8_t>(code))) << std::hex << code;
    for (int code : {0x00, 0x34, 0x43, 0x61, 0x71, 0x7F})
        EXPECT_FALSE(d.isDirectCommandSupported(static_cast<std::uint8_t>(code))) << std::hex << code;
    // Whatever the words hold, 80h and above never run.
    for (std::uint16_t& word : d.supportedCommands)
        word = 0xFFFF;
    // With each word filled, no cleared bit can give false any more; the refusal has to come from
    // a limit on the code itself.
    for (int code : {0x80, 0xC1, 0xFF})
        EXPECT_FALSE(d.isDirectCommandSupported(static_cast<std::uint8_t>(code))) << std::hex << code;
}

TEST_F(SyringePumpSlaveTest, FurtherCommandSetsFollowThePumpOptions)
{
    {
        // The options must be in place before init, which settles the command set from them. The
        // guard is released before init is called.
        CObjDicAccessGuard guard(pump.objectDictionary());
        pump.recording().pumpOptions = 0x0C;
    }
    pump.init();
    CObjDicAccessGuard guard(pump.objectDictionary());
    auto& d = pump.recording();
    for (int code : {0x61, 0x62, 0x63, 0x71, 0x72, 0x73})
        EXPECT_TRUE(d.isDirectCommandSupported(static_cast<std::uint8_t>(code))) << std::hex << code;
    // The dose and 50h commands that init enabled in the previous test stay off with these
    // options.
    EXPECT_FALSE(d.isDirectCommandSupported(0x41));
    EXPECT_FALSE(d.isDirectCommandSupported(0x50));
}

TEST(OlderFSAPump, ParametersInConfig)
{
    // With the second argument true, 81h alone does not open the parameters; 02h must follow and
    // lead to state 2. The check against zero stays the same there.
    ParloTest::CTestPumpSlave pump(12, true);
    ASSERT_EQ(pump.write(0x6001, 0, 0x81, 1), 0u);
    EXPECT_EQ(pump.write(0x6022, 2, 4, 4), ABORT_DEVICE_STATE) << "Idle is not the parameter state here";
    ASSERT_EQ(pump.write(0x6001, 0, 0x02, 1), 0u);
    ASSERT_EQ(pump.FSAStatus(), 2);
    EXPECT_EQ(pump.write(0x6022, 2, 4, 4), 0u);
    EXPECT_EQ(pump.write(0x6028, 0, 0, 4), ABORT_RANGE);
}

} // namespace SyringePumpSlaveTests
