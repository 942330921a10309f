// The operation (direct) command word of a CiA 434 device (6010h): the
// command code in the low byte and a toggle bit in bit 14.
#pragma once

#include "parlo/parlo_export.h"
#include "zub/HasFlags.h"

#include <string>

namespace Zub {
namespace DS434 {

// Operation commands of the syringe pump.
enum eOperationCommand : unsigned char {
    OPCMD_INIT_VALVE = 0x32,
    OPCMD_INIT_PUMP = 0x33,
    OPCMD_DOSE_RELATIVE = 0x40,
    OPCMD_DOSE_ABSOLUTE = 0x41,
    OPCMD_STOP_DOSAGE = 0x42,
    OPCMD_CHANGE_FLOW = 0x4F,
    OPCMD_SWITCH_VALVE = 0x50,
};

class PARLO_EXPORT COperationCommand : public CHasFlags<unsigned short>
{
public:
    static constexpr unsigned short COMMAND_MASK = 0x00FF;
    static constexpr unsigned short TOGGLE_BIT = 0x4000;
    static constexpr unsigned short BM_BIT = 0x8000;
    static constexpr unsigned char TOGGLE_BIT_NO = 14;

    COperationCommand(unsigned short value = 0) : CHasFlags<unsigned short>(value) {}

    unsigned char command() const { return static_cast<unsigned char>(partValue(COMMAND_MASK)); }
    void setCommand(unsigned char command) { setPart(command, COMMAND_MASK, 0); }
    // "0x4041 [BM:0 T:16384 CMD:65]", cut at 31 characters.
    std::string toString() const;
};

} // namespace DS434
} // namespace Zub
