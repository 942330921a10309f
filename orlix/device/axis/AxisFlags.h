// The flag word of an axis. Only one flag is defined: the axis has an
// absolute encoder, so it never needs homing to know where it is.
#pragma once

#include "zub/HasFlags.h"

namespace Orx {

class CAxisFlags : public Zub::CHasFlags<unsigned int>
{
public:
    static constexpr unsigned int ABSOLUTE_ENCODER = 2;

    CAxisFlags(unsigned int value = 0) : Zub::CHasFlags<unsigned int>(value) {}

    unsigned int value() const { return *this; }
    bool hasAbsoluteEncoder() const { return isAnyBitSet(ABSOLUTE_ENCODER); }
    void setAbsoluteEncoder(bool on) { setBits(ABSOLUTE_ENCODER, on); }
};

} // namespace Orx
