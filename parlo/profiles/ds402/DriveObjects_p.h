// Objects of the CiA 402 drive that the drive and its operation modes both
// read.
#pragma once

namespace Zub {
namespace DS402 {
namespace DriveObjects {

constexpr unsigned short OBJ_MODES_OF_OPERATION_DISPLAY = 0x6061;

} // namespace DriveObjects
} // namespace DS402
} // namespace Zub
