// The group tables in the LED array's object dictionary: one object per
// group from GroupTableBase on, its entry count at sub-index 1 and the
// entries from sub-index 2 on. The driver and the simulated array both
// follow this layout.
#pragma once

namespace Orx {
namespace LedArray {

constexpr unsigned short GroupTableBase = 0x2201;
constexpr unsigned char GroupCountSub = 1;
constexpr unsigned char FirstGroupEntrySub = 2;
constexpr unsigned char MaxGroupEntryCount = 253;
// The highest sub-index of a table, which its sub-index 0 gives.
constexpr unsigned char GroupTableLastSub = FirstGroupEntrySub + MaxGroupEntryCount - 1;

} // namespace LedArray
} // namespace Orx
