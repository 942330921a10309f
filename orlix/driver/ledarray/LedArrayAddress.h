// Where the brightness of an LED array channel lives in the array's objects,
// and the layouts whose every output and group table has an object there.
// Channel numbers run over the LED channels (C), the banks (B), the groups
// (G) and the one global channel; sub-indices are 8-bit, and an address that
// would wrap into another object is never given out.
#pragma once

#include <optional>
#include <string>

namespace Orx {

struct SLedObjectAddress
{
    unsigned short index;
    unsigned char subIndex;
};

namespace LedArrayLimit {
// LED channels up to this one lie in 6411h; those beyond, in the bank objects.
constexpr unsigned LastDirectChannel = 253;
// The bank objects 2101h to 21FFh: 2200h holds the group count.
constexpr unsigned BankObjects = 0x21FF - 0x2101 + 1;
// A bank's or a group's brightness lies at sub-index number + 1 of 2100h or
// 2200h, an LED channel beyond 253 at sub-index (channel mod (C / B)) + 1 of
// its bank object: 255 at most, 0 would be the object's own count.
constexpr unsigned SubIndexed = 255;
// 255 bank objects of at most 255 LED channels each.
constexpr unsigned LedChannels = BankObjects * SubIndexed;
// The group tables 2201h + group, the last at FFFFh.
constexpr unsigned GroupTables = 0xFFFF - 0x2201 + 1;
// Channel numbers are 16 bits, the global channel the last of them.
constexpr unsigned Outputs = 0xFFFF;
} // namespace LedArrayLimit

// LED channels up to 253: 6411h, sub channel + 1; beyond, the bank objects
// 2101h + channel / (C / B), sub (channel mod (C / B)) + 1, the banks taken
// as equal. Banks: 2100h, sub channel - C + 1. Groups: 2200h, sub channel -
// C - B + 1. Everything beyond: the global channel, 2007h sub 0. A channel
// whose address would not lie in its own object (an LED channel beyond 253
// of an array with less than one channel per bank, or one past bank object
// 21FFh or sub-index 255, bank or group 255 and beyond) throws
// CDeviceAccessException naming the channel and the device.
SLedObjectAddress ledArrayObjectAddress(unsigned short channel, unsigned short channels, unsigned short banks,
                                        unsigned short groups, const std::string& deviceName);

// The table of a group, 2201h + group; a group whose table would pass FFFFh
// must have been refused before.
unsigned short ledArrayGroupTableIndex(unsigned short group);

// The most groups an array of this hardware version can address: on version
// 1 as many as there are group tables, on the others as many as 2200h has
// sub-indices for their brightness.
unsigned ledArrayGroupLimit(int hardwareVersion);

// A layout as configured or reported, before it is taken as 16-bit counts.
struct SLedArrayLayout
{
    unsigned long channels;
    unsigned long banks;
    unsigned long groups;
};

// The count of a layout at fault: its key ("Single", "Bank", "Group") and
// what it counts ("LED channel count", "bank count", "group count"), its
// value, what it would have to be ("a whole number from 0 to 255") and why,
// in parentheses behind a blank.
struct SLedArrayLayoutFault
{
    const char* count;
    const char* counted;
    unsigned long value;
    std::string expected;
    std::string reason;
};

// Empty when every output of an array of this hardware version (version 1:
// its LED channels; the others: also its banks and groups) and every group
// table has an address in its own object, and the outputs with the global
// channel are numbered in 16 bits. Otherwise the first count that does not
// fit: first by the numbering and the group tables, Single, Bank and Group
// in turn, then by the LED channels' bank objects, then by the banks' and
// groups' brightness.
std::optional<SLedArrayLayoutFault> ledArrayLayoutFault(int hardwareVersion, const SLedArrayLayout& layout);

} // namespace Orx
