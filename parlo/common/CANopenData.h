// Shared CANopen helpers: byte order between CANopen and the host, storage
// sizes of the CiA 301 data types, CAN bit rates and SI unit texts.
#pragma once

#include "parlo/parlo_export.h"

#include <string>

namespace Zub {

class CCANopenSiUnit;
class CEnumStringMap;

enum eEndianHandling { ENDIAN_INSENSITIVE = 0, ENDIAN_CANOPEN = 1 };

enum eStdDataType {
    CANOPEN_BOOLEAN = 1,
    CANOPEN_INTEGER8 = 2,
    CANOPEN_INTEGER16 = 3,
    CANOPEN_INTEGER32 = 4,
    CANOPEN_UNSIGNED8 = 5,
    CANOPEN_UNSIGNED16 = 6,
    CANOPEN_UNSIGNED32 = 7,
    CANOPEN_REAL32 = 8,
    CANOPEN_VISIBLE_STRING = 9,
    CANOPEN_OCTET_STRING = 10,
    CANOPEN_UNICODE_STRING = 11,
    CANOPEN_TIME_OF_DAY = 12,
    CANOPEN_TIME_DIFFERENCE = 13,
    CANOPEN_DOMAIN = 15,
    CANOPEN_INTEGER24 = 16,
    CANOPEN_REAL64 = 17,
    CANOPEN_INTEGER40 = 18,
    CANOPEN_INTEGER48 = 19,
    CANOPEN_INTEGER56 = 20,
    CANOPEN_INTEGER64 = 21,
    CANOPEN_UNSIGNED24 = 22,
    CANOPEN_UNSIGNED40 = 24,
    CANOPEN_UNSIGNED48 = 25,
    CANOPEN_UNSIGNED56 = 26,
    CANOPEN_UNSIGNED64 = 27,
};

enum eBaudRate {
    BAUDRATE_10K = 1,
    BAUDRATE_20K = 2,
    BAUDRATE_50K = 3,
    BAUDRATE_100K = 4,
    BAUDRATE_125K = 5,
    BAUDRATE_250K = 6,
    BAUDRATE_500K = 7,
    BAUDRATE_800K = 8,
    BAUDRATE_1000K = 9,
    BAUDRATE_AUTO = 10,
};

// Host storage size in bytes; -1 for a type without a fixed size.
PARLO_EXPORT long sizeOfCANopenType(eStdDataType type);

namespace CANBaudRate {
// 10 ... 1000 kbit/s give 1 ... 9; any other number gives defaultRate.
PARLO_EXPORT eBaudRate fromKBitInteger(unsigned short kbit, eBaudRate defaultRate);
// 1 ... 9 give their kbit/s; any other value gives defaultKbit.
PARLO_EXPORT unsigned short toKBitInteger(eBaudRate rate, unsigned short defaultKbit);
} // namespace CANBaudRate

namespace CANopen {
// The host is little-endian like CANopen: nothing to convert.
PARLO_EXPORT void adjustByteOrder(void* data, unsigned int size, eEndianHandling handling);
PARLO_EXPORT void memcpySwap(void* destination, const void* source, unsigned int size, eEndianHandling handling);

// "[prefix numerator]" or "[prefix numerator/denominator]".
PARLO_EXPORT std::string siUnitToString(const CCANopenSiUnit& unit, bool alwaysShowDenominator);
PARLO_EXPORT const CEnumStringMap& siPrefixStrings();
PARLO_EXPORT const CEnumStringMap& siUnitStrings();
} // namespace CANopen

} // namespace Zub
