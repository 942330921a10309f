// Where the brightness of an LED array channel lives in the array's objects.
// Channel numbers run over the LED channels (C), the banks (B), the groups
// (G) and the one global channel; sub-indices are 8-bit and wrap.
#pragma once

#include <string>

namespace Orx {

struct SLedObjectAddress
{
    unsigned short index;
    unsigned char subIndex;
};

// LED channels up to 253: 6411h, sub channel + 1; beyond, the bank objects
// 2101h + channel / (C / B), sub (channel mod (C / B)) + 1, the banks taken
// as equal. Banks: 2100h, sub channel - C + 1. Groups: 2200h, sub channel -
// C - B + 1. Everything beyond: the global channel, 2007h sub 0. An LED
// channel beyond 253 of an array with less than one channel per bank has no
// address: CDeviceAccessException naming the channel and the device.
SLedObjectAddress ledArrayObjectAddress(unsigned short channel, unsigned short channels, unsigned short banks,
                                        unsigned short groups, const std::string& deviceName);

} // namespace Orx
