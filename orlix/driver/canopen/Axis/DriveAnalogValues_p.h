// Raw analog values in a drive's object dictionary, read and written as
// process data (from the image while the node is operational, else by SDO).
// Internal to the library.
#pragma once

#include <cstdint>

namespace Zub {
class CLogicalDevice;
}

namespace Orx {
namespace DriveAnalogValues {

// A signed 16-bit value; a negative stack result throws CDeviceAccessException.
std::int16_t readInt16(Zub::CLogicalDevice* drive, unsigned short index, unsigned char subIndex);
std::int32_t readInt32(Zub::CLogicalDevice* drive, unsigned short index, unsigned char subIndex);
// Sent at once when mapped.
void writeInt32(Zub::CLogicalDevice* drive, unsigned short index, unsigned char subIndex, std::int32_t value);

} // namespace DriveAnalogValues
} // namespace Orx
