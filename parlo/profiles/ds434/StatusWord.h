// The FSA status word of a CiA 434 device (6002h): the FSA state in bits 0-3;
// the upper bits are not interpreted.
#pragma once

#include "parlo/profiles/ds434/FSAState.h"
#include "zub/HasFlags.h"

namespace Zub {
namespace DS434 {

class CStatusWord : public CHasFlags<unsigned char>
{
public:
    static constexpr unsigned char STATE_MASK = 0x0F;

    CStatusWord(unsigned char value = 0) : CHasFlags<unsigned char>(value) {}

    unsigned char FSAState() const { return partValue(STATE_MASK); }
    // Bits 4-7 stay.
    void setFSAState(unsigned char state) { setPart(state, STATE_MASK, 0); }
};

} // namespace DS434
} // namespace Zub
