// The CiA 402 status and control words, the supported-modes word and the
// emergency texts of the profile.
#include "parlo/emcy/EmcyErrCode.h"
#include "parlo/profiles/ds402/ControlWord.h"
#include "parlo/profiles/ds402/EmcyErrCode.h"
#include "parlo/profiles/ds402/StatusWord.h"
#include "parlo/profiles/ds402/SupportedDriveModes.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zub::DS402;

namespace {

// Pairs a raw status word with the exact text that stateOf has to build for it.
struct CStateCase
{
    unsigned short statusWord;
    const char* state;
};

// Asks all eight state predicates and joins the names of those that hold with "+". Two states
// claimed at once would read "ready+switched on" and a word that none claims gives an empty
// string, so comparing with a single name also proves that the other seven predicates are false.
std::string stateOf(CStatusWord word)
{
    std::string out;
    const auto add = [&](bool is, const char* name) {
        if (is)
            out += out.empty() ? name : std::string("+") + name;
    };
    add(word.isNotReadyToSwitchOn(), "not ready");
    add(word.isSwitchOnDisabled(), "switch on disabled");
    add(word.isReadyToSwitchOn(), "ready");
    add(word.isSwitchedOn(), "switched on");
    add(word.isOperationEnabled(), "enabled");
    add(word.isQuickStop(), "quick stop");
    add(word.isFaultReaction(), "fault reaction");
    add(word.isFault(), "fault");
    return out;
}

} // namespace

TEST(DS402StatusWordTest, EachStateIsRecognisedByItsMaskOnly)
{
    // The bits outside each state's mask (voltage, remote, target reached,
    // manufacturer bits) do not change the state.
    const CStateCase cases[] = {
        {0x0000, "not ready"},    {0xFF30, "not ready"},    {0x0040, "switch on disabled"},
        {0x0660, "switch on disabled"}, {0x0021, "ready"},  {0x0631, "ready"},
        {0x0023, "switched on"},  {0x0027, "enabled"},      {0x0637, "enabled"},
        {0x0007, "quick stop"},   {0x0417, "quick stop"},   {0x000F, "fault reaction"},
        {0x002F, "fault reaction"}, {0x0008, "fault"},      {0x0218, "fault"},
    };
    // Bit 5 shows how the masks differ: it separates 0x0007 (quick stop) from 0x0027 (enabled),
    // while 0x000F and 0x002F are both fault reaction.
    for (const CStateCase& c : cases)
        EXPECT_EQ(stateOf(CStatusWord(c.statusWord)), c.state) << std::hex << c.statusWord;
}

TEST(DS402StatusWordTest, BitTestsAndChangedBits)
{
    // Bits 12, 10 and 3 are set. Both mask tests need every bit of the mask: 0x1800 fails as set
    // because bit 11 is clear, and 0x0C00 fails as cleared because bit 10 is set.
    const CStatusWord word(0x1408);
    EXPECT_TRUE(word.isFaultBitSet());
    EXPECT_TRUE(word.isBitmaskSet(0x1400));
    EXPECT_FALSE(word.isBitmaskSet(0x1800));
    EXPECT_TRUE(word.isBitmaskCleared(0x0800));
    EXPECT_FALSE(word.isBitmaskCleared(0x0C00));
    // The changed bits are the exclusive or of both words: 0x0218 ^ 0x0637 = 0x042F, that is bits
    // 0 to 3, 5 and 10.
    EXPECT_EQ(CStatusWord(0x0218).changedBits(CStatusWord(0x0637)), 0x042F);
    EXPECT_EQ(CStatusWord().data(), 0);
}

TEST(DS402ControlWordTest, CommandsAndBitEdits)
{
    // A command is recognised by its own mask, so one word can be several commands: 0x0007 is both
    // switch on and disable operation. Halt (bit 8) and the mode bits 4 to 6 do not matter for
    // enable operation, but bit 7, the fault reset, rules it out.
    EXPECT_TRUE(CControlWord(0x0006).isShutdown());
    EXPECT_TRUE(CControlWord(0x0007).isSwitchOn());
    EXPECT_TRUE(CControlWord(0x000F).isSwitchOn()) << "switch on ignores bit 3";
    EXPECT_TRUE(CControlWord(0x0000).isDisableVoltage());
    EXPECT_TRUE(CControlWord(0x0004).isDisableVoltage());
    EXPECT_TRUE(CControlWord(0x0002).isQuickStop());
    EXPECT_TRUE(CControlWord(0x0007).isDisableOperation());
    EXPECT_TRUE(CControlWord(0x010F).isEnableOperation());
    EXPECT_TRUE(CControlWord(0x007F).isEnableOperation());
    EXPECT_FALSE(CControlWord(0x008F).isEnableOperation());
    EXPECT_TRUE(CControlWord(0x0080).isFaultReset());

    CControlWord word(0x000F);
    // The second argument is the value the masked bits get: true makes 0x0F into 0x5F, and false
    // on 0x0010 then takes bit 4 out again, which leaves 0x4F.
    word.setBits(0x0050, true);
    EXPECT_EQ(word.data(), 0x005F);
    word.setBits(0x0010, false);
    EXPECT_EQ(word.data(), 0x004F);
    word.clearBits(0x0040, false);
    EXPECT_EQ(word.data(), 0x004F) << "clearBits changes nothing unless asked to";
    word.clearBits(0x0040, true);
    EXPECT_EQ(word.data(), 0x000F);
    EXPECT_TRUE(word.isBitSet(0x000F));
    // Bits 0 to 3 are set but bit 4 is not, and a partly matching mask does not count as set.
    EXPECT_FALSE(word.isBitSet(0x001F));
    // data() on a non-const word gives access to the stored value, so an assignment replaces the
    // whole word.
    word.data() = 0x0080;
    EXPECT_EQ(word.data(), 0x0080);
}

TEST(DS402SupportedDriveModesTest, ModeIdIsBitIdMinusOne)
{
    // 0x21 has bits 0 and 5 set, which stand for modes 1 and 6. Mode 3 would need bit 2, and mode
    // 0 has no bit at all.
    const CSupportedDriveModes modes(0x21);
    EXPECT_TRUE(modes.isModeSupported(1));
    EXPECT_TRUE(modes.isModeSupported(6));
    EXPECT_FALSE(modes.isModeSupported(3));
    EXPECT_FALSE(modes.isModeSupported(0));
    EXPECT_FALSE(modes.isModeSupported(-1)) << "vendor modes are not bits of 6502h";
}

// Among the fall-back codes, 0x12110 has 0x2110 in its low 16 bits. A lookup that cut the code to
// 16 bits would wrongly find the short circuit text for it.
TEST(DS402EmcyTextTest, TextsBlanksSharedTextsAndFallBack)
{
    using Zub::DS402::EmcyErrCode::toString;
    EXPECT_STREQ(toString(0x2121), "Earth leakage phase L1");
    EXPECT_STREQ(toString(0x8612), "Reference limit");
    EXPECT_STREQ(toString(0xF004), "Control - control error");
    const std::string shunt = toString(0x3310);
    EXPECT_EQ(shunt.substr(0, 21), "Output over-voltage -");
    EXPECT_EQ(shunt.back(), ' ') << "the text ends with a blank";
    EXPECT_EQ(shunt.substr(shunt.size() - 34), "A shunt resistor may be required. ");
    for (int code : {0x2110, 0x2230, 0x2320})
        EXPECT_STREQ(toString(code), "Short circuit / earth leakage") << std::hex << code;
    for (int code : {0x2221, 0x2311})
        EXPECT_STREQ(toString(code), "Continuous over current No.1") << std::hex << code;
    // Codes outside the profile table get the CiA 301 text.
    for (int code : {0x1000, 0x8110, 0xFF00, 0x12110})
        EXPECT_STREQ(toString(code), Zub::DS301::EmcyErrCode::toString(code)) << std::hex << code;
}
