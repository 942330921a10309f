/*
 * Answers small questions about CANopen values: how much host storage a data type takes, which
 * enumerator belongs to a bit rate, and how a packed SI unit reads as text. The byte order helpers
 * convert nothing, which holds only because the static_assert stops a build for a big-endian host.
 * Bit rates share one table for both directions, and the unit text is put together from two string
 * maps that are built on first use.
 */
#include "parlo/common/CANopenData.h"

#include "zub/CANopenSiUnit.h"
#include "zub/EnumStringMap.h"

#include <algorithm>
#include <cstring>

namespace Zub {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "CANopen byte order equals the host's only here");

long sizeOfCANopenType(eStdDataType type)
{
    switch (type) {
    case CANOPEN_BOOLEAN:
    case CANOPEN_INTEGER8:
    case CANOPEN_UNSIGNED8:
        return 1;
    case CANOPEN_INTEGER16:
    case CANOPEN_UNSIGNED16:
        return 2;
    case CANOPEN_INTEGER32:
    case CANOPEN_UNSIGNED32:
    case CANOPEN_REAL32:
    // Types of odd width count as the next larger host integer: 24 bits take 4 bytes, and 40, 48
    // or 56 bits take 8.
    case CANOPEN_INTEGER24:
    case CANOPEN_UNSIGNED24:
        return 4;
    case CANOPEN_TIME_OF_DAY:
    case CANOPEN_TIME_DIFFERENCE:
    case CANOPEN_REAL64:
    case CANOPEN_INTEGER40:
    case CANOPEN_INTEGER48:
    case CANOPEN_INTEGER56:
    case CANOPEN_INTEGER64:
    case CANOPEN_UNSIGNED40:
    case CANOPEN_UNSIGNED48:
    case CANOPEN_UNSIGNED56:
    case CANOPEN_UNSIGNED64:
        return 8;
    default:
        return -1;
    }
}

namespace {
// The index is the enumerator minus 1, so the order must follow eBaudRate: 125 stands at index 4
// and gives 5, BAUDRATE_125K.
const unsigned short kKbitTable[9] = {10, 20, 50, 100, 125, 250, 500, 800, 1000};
} // namespace

namespace CANBaudRate {

eBaudRate fromKBitInteger(unsigned short kbit, eBaudRate defaultRate)
{
    for (int i = 0; i < 9; ++i)
        if (kKbitTable[i] == kbit)
            return static_cast<eBaudRate>(i + 1);
    return defaultRate;
}

unsigned short toKBitInteger(eBaudRate rate, unsigned short defaultKbit)
{
    const int value = static_cast<int>(rate);
    // BAUDRATE_AUTO is 10 and has no table entry, so it gives defaultKbit.
    return (value >= 1 && value <= 9) ? kKbitTable[value - 1] : defaultKbit;
}

} // namespace CANBaudRate

namespace CANopen {

void adjustByteOrder(void*, unsigned int, eEndianHandling)
{
}

void memcpySwap(void* destination, const void* source, unsigned int size, eEndianHandling)
{
    // memmove allows the two ranges to overlap. With size 0 neither pointer is used, so both may
    // be null then.
    if (size != 0)
        std::memmove(destination, source, size);
}

const CEnumStringMap& siPrefixStrings()
{
    // The static local is initialised once, even when threads make the first call together. The
    // map is never deleted, so the returned reference stays valid until the process ends.
    static const CEnumStringMap* table = [] {
        auto* map = new CEnumStringMap;
        map->insert(0x00, "");
        // The keys are powers of ten held as a signed byte: FFh is -1 for deci, FDh is -3 for
        // milli, F4h is -12 for pico.
        map->insert(0xFF, "d");
        map->insert(0xFE, "c");
        map->insert(0xFD, "m");
        map->insert(0xFA, "u");
        map->insert(0xF7, "n");
        map->insert(0xF4, "p");
        return map;
    }();
    return *table;
}

const CEnumStringMap& siUnitStrings()
{
    static const CEnumStringMap* table = [] {
        auto* map = new CEnumStringMap;
        map->insert(0x00, "");
        map->insert(0x01, "m");
        map->insert(0x02, "kg");
        map->insert(0x03, "s");
        map->insert(0x04, "A");
        map->insert(0x05, "K");
        map->insert(0x06, "mol");
        map->insert(0x07, "cd");
        map->insert(0x10, "rad");
        map->insert(0x26, "V");
        // The literal is split because a hex escape takes every hex digit that follows, and the C
        // would become part of it. The two bytes are the degree sign in UTF-8.
        map->insert(0x2D, "\xC2\xB0" "C");
        map->insert(0x41, "deg");
        map->insert(0x44, "l");
        map->insert(0x47, "min");
        map->insert(0x48, "h");
        map->insert(0x4E, "bar");
        map->insert(0xFE, "rev");
        return map;
    }();
    return *table;
}

std::string siUnitToString(const CCANopenSiUnit& unit, bool alwaysShowDenominator)
{
    static const std::string empty;
    static const std::string one("1");
    // Bytes 3, 2 and 1 are prefix, numerator and denominator: FDh, 01h and 03h give "[mm/s]".
    const std::string& prefix = siPrefixStrings().toString(unit.byte(3), empty);
    const std::string& numerator = siUnitStrings().toString(unit.byte(2), empty);
    const std::string& denominator = siUnitStrings().toString(unit.byte(1), one);
    if (unit.byte(1) == 1 && !alwaysShowDenominator)
        return "[" + prefix + numerator + "]";
    return "[" + prefix + numerator + "/" + denominator + "]";
}

} // namespace CANopen

} // namespace Zub
