// The FSA control word of a CiA 434 device (6001h): the FSA command in bits
// 0-4 and a toggle bit that makes a repeated command a new one. Shared by the
// master-side pumps and the local laboratory-automation slave.
#pragma once

#include "parlo/parlo_export.h"
#include "zub/HasFlags.h"

#include <string>

namespace Zub {
namespace DS434 {

// The FSA commands the system issues.
enum eFSACommand : unsigned char {
    FSA_CMD_IDLE = 1,
    FSA_CMD_CONFIGURATION = 2,
    FSA_CMD_NON_OPERATING = 3,
    FSA_CMD_INTERRUPT = 4,
    FSA_CMD_DIRECT_EXECUTION = 6,
};

class PARLO_EXPORT CControlWord : public CHasFlags<unsigned char>
{
public:
    static constexpr unsigned char COMMAND_MASK = 0x1F;
    static constexpr unsigned char CS_BIT = 0x20;
    static constexpr unsigned char RSS_BIT = 0x40;
    static constexpr unsigned char TOGGLE_BIT = 0x80;
    static constexpr unsigned char TOGGLE_BIT_NO = 7;

    CControlWord(unsigned char value = 0) : CHasFlags<unsigned char>(value) {}

    unsigned char FSACommand() const { return partValue(COMMAND_MASK); }
    // Only the low five bits of command are taken; bits 5-7 stay.
    void setFSACommand(unsigned char command) { setPart(command, COMMAND_MASK, 0); }
    // "0x86 [T:128 RSS:0 CS:0 CMD:6]", cut at 31 characters.
    std::string toString() const;
};

} // namespace DS434
} // namespace Zub
