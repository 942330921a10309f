// The configuration word of a fourth-generation pump (210Ch sub 3 of its
// EPOS4 drive): the hardware revision, which selects the output multiplex,
// and the product type.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/HasFlags.h"

namespace Orx {

class ORLIX_CANOPEN_EXPORT CVantis4CfgBitfield : public Zub::CHasFlags<unsigned int>
{
public:
    CVantis4CfgBitfield(unsigned int value = 0) : Zub::CHasFlags<unsigned int>(value) {}

    // Bits 0-3; 0 selects the revision-0 multiplex, any other the revision-1.
    int revision() const { return static_cast<int>(getPartBits(4, 0)); }
    // Bits 10-16.
    int productType() const { return static_cast<int>(getPartBits(7, 10)); }
};

} // namespace Orx
