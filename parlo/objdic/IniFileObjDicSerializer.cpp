/*
 * Turns a dictionary's writable number entries into decimal text and writes them to one of two INI
 * files. Storing walks the entry table under the dictionary's lock, copies each value to a local
 * buffer, converts it by its CANopen type and queues it under its key. The lock taken here ends
 * before the file is updated.
 */
#include "parlo/objdic/IniFileObjDicSerializer.h"

#include "parlo/objdic/LocalObjDictionary.h"
#include "zub/ErrorCodes.h"
#include "zub/IniFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Zub {

namespace {

template <typename T>
T fromBytes(const std::uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

long long realToInteger(double value)
{
    // llround() gives no dependable result for NaN, infinity or values beyond long long, so these
    // are settled first: non-finite input gives 0, anything out of range the nearest limit. In
    // range, halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (!std::isfinite(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<long long>::max()))
        return std::numeric_limits<long long>::max();
    if (value <= static_cast<double>(std::numeric_limits<long long>::min()))
        return std::numeric_limits<long long>::min();
    return std::llround(value);
}

long long signExtend(std::uint64_t value, unsigned int bits)
{
    // Flipping the sign bit and subtracting it again carries the sign upward: 0xFE with 8 bits
    // becomes 0x7E, and 0x7E - 0x80 is -2. The mask treats 64 bits apart because shifting a 64-bit
    // value by 64 is undefined.
    const std::uint64_t sign = std::uint64_t(1) << (bits - 1);
    value &= (bits == 64) ? ~std::uint64_t(0) : ((std::uint64_t(1) << bits) - 1);
    return static_cast<long long>((value ^ sign) - sign);
}

// False for entries that hold no number (strings, domains, entries without
// data); a number is at most 8 bytes.
bool holdsNumber(CLocalObjDicEntry* entry)
{
    if (!entry->isDataPtrValid())
        return false;
    const long typeSize = sizeOfCANopenType(entry->canopenDataType());
    return typeSize > 0 && static_cast<std::uint32_t>(typeSize) == entry->dataSize();
}

// The stored bytes of a number entry as its data type holds them.
long long entryNumber(CLocalObjDicEntry* entry, const std::uint8_t* bytes)
{
    const long typeSize = sizeOfCANopenType(entry->canopenDataType());
    std::uint64_t raw = 0;
    // Starts at the highest byte, so the bytes count as little-endian: 0x34, 0x12 give 0x1234.
    for (int i = static_cast<int>(typeSize) - 1; i >= 0; --i)
        raw = (raw << 8) | bytes[i];
    switch (entry->canopenDataType()) {
    case CANOPEN_INTEGER8: return signExtend(raw, 8);
    case CANOPEN_INTEGER16: return signExtend(raw, 16);
    case CANOPEN_INTEGER32: return signExtend(raw, 32);
    case CANOPEN_INTEGER24: return signExtend(raw, 24);
    case CANOPEN_INTEGER40: return signExtend(raw, 40);
    case CANOPEN_INTEGER48: return signExtend(raw, 48);
    case CANOPEN_INTEGER56: return signExtend(raw, 56);
    case CANOPEN_INTEGER64: return signExtend(raw, 64);
    case CANOPEN_REAL32: return realToInteger(fromBytes<float>(bytes));
    case CANOPEN_REAL64: return realToInteger(fromBytes<double>(bytes));
    default: return static_cast<long long>(raw);
    }
}

} // namespace

CIniFileObjDicSerializer::CIniFileObjDicSerializer(const std::string& folder)
    : m_folder(folder)
{
}

int CIniFileObjDicSerializer::storeParameters(int kinds)
{
    if (m_dictionary == nullptr)
        return -ZUB_ERR_ENOSYS;
    // Only the exact value PARAMETERS selects the parameter file; other values, combined bits
    // included, go to the default file.
    const std::string file = m_folder + (kinds == PARAMETERS ? "/ObjDic.ini" : "/DefaultObjDic.ini");
    CIniFile ini(file);
    {
        CObjDicAccessGuard guard(m_dictionary);
        for (const auto& item : m_dictionary->entries()) {
            CLocalObjDicEntry* entry = item.second.get();
            if (!entry->isWritable() || !holdsNumber(entry))
                continue;
            std::uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            storeEntryData(entry, bytes);
            char key[16];
            std::snprintf(key, sizeof(key), "%04Xsub%02X", entry->index(), entry->subIndex());
            ini.writeString("ObjectDictionary", key, std::to_string(entryNumber(entry, bytes)));
        }
    }
    return ini.updateFile();
}

int CIniFileObjDicSerializer::restoreParameters(int)
{
    return 0;
}

} // namespace Zub
