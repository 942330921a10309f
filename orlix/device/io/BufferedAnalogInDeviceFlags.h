// The flag word of a buffered analog-input device; the device defines what
// its bits mean.
#pragma once

#include "zub/HasFlags.h"

#include <cstdint>

namespace Orx {

class CBufferedAnalogInDeviceFlags : public Zub::CHasFlags<unsigned int>
{
public:
    CBufferedAnalogInDeviceFlags(std::uint32_t value = 0) : Zub::CHasFlags<unsigned int>(value) {}
};

} // namespace Orx
