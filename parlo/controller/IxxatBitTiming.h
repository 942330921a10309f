// Bus timing registers the Ixxat boards take for each bit rate.
#pragma once

#include "parlo/common/CANopenData.h"

namespace Zub {

// BTR0 in the low byte, BTR1 in the high byte; 0 for a rate without timing.
inline unsigned short ixxatBitTiming(eBaudRate rate)
{
    static const unsigned short kTiming[10] = {0x0000, 0x1C31, 0x1C18, 0x1C09, 0x1C04,
                                               0x1C03, 0x1C01, 0x1C00, 0x1600, 0x1400};
    return (rate >= 0 && rate <= 9) ? kTiming[rate] : 0;
}

} // namespace Zub
