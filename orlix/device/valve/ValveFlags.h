// The flag word of a valve. Only one flag is defined: a positioning feedback
// channel is attached.
#pragma once

#include "zub/HasFlags.h"

namespace Orx {

class CValveFlags : public Zub::CHasFlags<unsigned int>
{
public:
    static constexpr unsigned int POSITION_FEEDBACK = 2;

    CValveFlags(unsigned int value = 0) : Zub::CHasFlags<unsigned int>(value) {}

    unsigned int value() const { return *this; }
    bool hasPositionFeedback() const { return isAnyBitSet(POSITION_FEEDBACK); }
    void setPositionFeedback(bool on) { setBits(POSITION_FEEDBACK, on); }
};

} // namespace Orx
