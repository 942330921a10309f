/*
 * Moves 16-bit and 32-bit signed numbers between the program and a drive's object dictionary as
 * little-endian bytes. Each function passes the stack's result through DriveValues::check(), so a
 * failed transfer throws instead of returning a number.
 */
#include "orlix/driver/canopen/Axis/DriveAnalogValues_p.h"

#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "parlo/device/LogicalDevice.h"

namespace Orx {
namespace DriveAnalogValues {

std::int16_t readInt16(Zub::CLogicalDevice* drive, unsigned short index, unsigned char subIndex)
{
    unsigned char bytes[2] = {};
    DriveValues::check(
        drive->readProcData(bytes, 2, index, subIndex, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    // Assembled unsigned and then reinterpreted, so the sign survives: bytes 18 FC form 0xFC18,
    // which is -1000.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::int32_t readInt32(Zub::CLogicalDevice* drive, unsigned short index, unsigned char subIndex)
{
    unsigned char bytes[4] = {};
    DriveValues::check(
        drive->readProcData(bytes, 4, index, subIndex, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    // Each byte is widened before its shift; shifting a promoted int by 24 could run into the sign
    // bit.
    const std::uint32_t word = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                               (static_cast<std::uint32_t>(bytes[2]) << 16) |
                               (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(word);
}

void writeInt32(Zub::CLogicalDevice* drive, unsigned short index, unsigned char subIndex, std::int32_t value)
{
    // Shifting the unsigned form avoids right shifts of negative numbers: -2 becomes 0xFFFFFFFE
    // and goes out as FE FF FF FF.
    const auto word = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                    static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    DriveValues::check(
        drive->writeProcData(bytes, 4, index, subIndex, Zub::TRANSMIT_IMMEDIATELY, Zub::ENDIAN_CANOPEN));
}

} // namespace DriveAnalogValues
} // namespace Orx
