/*
 * Keeps each entry as a byte vector in a map under its packed index and sub-index. A null pointer
 * with a non-zero size is refused before the lock is taken. A read does not report how many bytes
 * it copied.
 */
#include "orlix/driver/sim/SimObjectDictionary.h"

#include "orlix/common/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace Orx {

namespace {

void refuseNullData(const void* data, unsigned int size, const char* operation)
{
    if (data == nullptr && size != 0)
        throw CNullPointerException(std::string("Simulated object dictionary: ") + operation
                                    + " with a null data pointer and size "
                                    + std::to_string(size));
}

} // namespace

CSimObjectDictionary::CSimObjectDictionary() = default;

CSimObjectDictionary::~CSimObjectDictionary() = default;

void CSimObjectDictionary::readObjDicEntry(void* data, unsigned int size, unsigned short index,
                                           unsigned char subIndex) const
{
    refuseNullData(data, size, "read");
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_Entries.find(key(index, subIndex));
    if (it == m_Entries.end())
        return;
    // A 4-byte read of a 2-byte entry copies 2 bytes and leaves the last two of data as they were.
    const std::size_t count = std::min<std::size_t>(size, it->second.size());
    // Zero is skipped because memcpy must not get a null pointer even for no bytes.
    if (count != 0)
        std::memcpy(data, it->second.data(), count);
}

void CSimObjectDictionary::writeObjDicEntry(const void* data, unsigned int size,
                                            unsigned short index, unsigned char subIndex)
{
    refuseNullData(data, size, "write");
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Copied before locking, so that allocation does not hold up readers; null with size 0 gives
    // an empty entry.
    std::vector<unsigned char> value(bytes, bytes + size);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries[key(index, subIndex)] = std::move(value);
}

} // namespace Orx
