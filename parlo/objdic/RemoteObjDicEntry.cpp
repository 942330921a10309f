/*
 * Carries one object's bytes between a buffer and SDO messages, with m_cursor marking the next
 * byte to fill or send. An upload starts with initDataStorage; each readFromSDO then appends, and
 * m_dataSize counts the bytes received. A download starts with initDataGathering; writeToSDO or
 * writeToBlockTransferSDO then drains the buffer, and m_dataSize counts the bytes left. The list
 * class owns its entries and finds them by key or position.
 */
#include "parlo/objdic/RemoteObjDicEntry.h"

#include "parlo/common/StackDiag.h"
#include "parlo/sdo/SDOMsg.h"

#include <algorithm>
#include <cstring>

namespace Zub {

namespace {

constexpr unsigned int FIRST_GROWABLE_SIZE = 4096;

} // namespace

CRemoteObjDicEntry::CRemoteObjDicEntry() = default;

// The key holds the index in its upper 16 bits and the sub-index in its low 8: 1018h sub 2 gives
// 10180002h.
CRemoteObjDicEntry::CRemoteObjDicEntry(void* buffer, unsigned short size, unsigned short index,
                                       unsigned char subIndex)
    : m_key(unsigned(index) << 16 | subIndex)
    , m_bufferSize(size)
    , m_allocatedSize(size)
    , m_dataSize(size)
    , m_buffer(buffer)
    , m_cursor(static_cast<char*>(buffer))
{
}

// The const is cast away to share the constructor above, so an entry on constant data is for
// sending only: writeData and readFromSDO can write through m_buffer.
CRemoteObjDicEntry::CRemoteObjDicEntry(const void* buffer, unsigned short size, unsigned short index,
                                       unsigned char subIndex)
    : CRemoteObjDicEntry(const_cast<void*>(buffer), size, index, subIndex)
{
}

CRemoteObjDicEntry::CRemoteObjDicEntry(unsigned short size, unsigned short index, unsigned char subIndex)
    : m_key(unsigned(index) << 16 | subIndex)
    , m_bufferSize(size)
    , m_allocatedSize(size)
    , m_dataSize(size)
    , m_ownsBuffer(true)
{
    // A size of 0 still gets one byte, so m_buffer is not null; copyFrom counts on that byte.
    m_ownBuffer = new char[size == 0 ? 1 : size]();
    m_buffer = m_ownBuffer;
    m_cursor = m_ownBuffer;
}

CRemoteObjDicEntry::CRemoteObjDicEntry(const CRemoteObjDicEntry& other)
{
    copyFrom(other);
}

CRemoteObjDicEntry& CRemoteObjDicEntry::operator=(const CRemoteObjDicEntry& other)
{
    if (this != &other) {
        // copyFrom overwrites the buffer pointers without freeing them, so the old buffers must go
        // first. On self-assignment this would free the source, hence the check.
        release();
        copyFrom(other);
    }
    return *this;
}

CRemoteObjDicEntry::~CRemoteObjDicEntry()
{
    release();
}

// Frees the two buffers the entry can own. m_buffer may point at either of them or at the caller's
// buffer, so it is cleared but not deleted.
void CRemoteObjDicEntry::release()
{
    delete[] m_ownBuffer;
    delete[] m_growable;
    m_ownBuffer = nullptr;
    m_growable = nullptr;
    m_buffer = nullptr;
    m_cursor = nullptr;
    m_ownsBuffer = false;
}

void CRemoteObjDicEntry::copyFrom(const CRemoteObjDicEntry& other)
{
    m_key = other.m_key;
    m_bufferSize = other.m_bufferSize;
    m_allocatedSize = other.m_allocatedSize;
    m_dataSize = other.m_dataSize;
    m_ownsBuffer = other.m_ownsBuffer;
    m_buffer = other.m_buffer; // a caller's buffer is shared
    if (other.m_ownBuffer != nullptr) {
        const unsigned int n = std::max(other.m_allocatedSize, 1u);
        m_ownBuffer = new char[n];
        std::memcpy(m_ownBuffer, other.m_ownBuffer, n);
        // False once the growable buffer has taken over; the next block then sets m_buffer.
        if (other.m_buffer == other.m_ownBuffer)
            m_buffer = m_ownBuffer;
    }
    if (other.m_growable != nullptr) {
        // Once a growable buffer exists, m_bufferSize is its capacity, while m_allocatedSize still
        // describes the first buffer.
        m_growable = new char[other.m_bufferSize];
        std::memcpy(m_growable, other.m_growable, other.m_bufferSize);
        m_buffer = m_growable;
    }
    // The cursor is carried over as an offset, so a copy made in mid-transfer goes on at the same
    // byte of its own buffer.
    const std::ptrdiff_t offset =
        (other.m_cursor != nullptr && other.m_buffer != nullptr)
            ? other.m_cursor - static_cast<const char*>(other.m_buffer) : 0;
    m_cursor = m_buffer != nullptr ? static_cast<char*>(m_buffer) + offset : nullptr;
}

unsigned char CRemoteObjDicEntry::readData(void* dst, unsigned char maxSize) const
{
    // Reads from the start of the buffer wherever the cursor is, and at most m_dataSize bytes, so
    // right after initDataStorage the result is 0.
    const unsigned int n = std::min<unsigned int>(maxSize, m_dataSize);
    if (dst == nullptr || m_buffer == nullptr || n == 0)
        return 0;
    std::memcpy(dst, m_buffer, n);
    return static_cast<unsigned char>(n);
}

unsigned char CRemoteObjDicEntry::writeData(void* src, unsigned char size)
{
    // Clipped to the buffer, which does not grow here. m_dataSize and the cursor stay as they are;
    // initDataGathering sets both for sending.
    const unsigned int n = std::min<unsigned int>(size, m_bufferSize);
    if (src == nullptr || m_buffer == nullptr || n == 0)
        return 0;
    std::memcpy(m_buffer, src, n);
    return static_cast<unsigned char>(n);
}

// A list files an entry under the key it has when added, so changing the key later does not move
// it there.
void CRemoteObjDicEntry::setIndex(unsigned short index)
{
    m_key = (m_key & 0xFFFFu) | unsigned(index) << 16;
}

void CRemoteObjDicEntry::setSubIndex(unsigned char subIndex)
{
    m_key = (m_key & 0xFFFF0000u) | subIndex;
}

unsigned int CRemoteObjDicEntry::toUint32() const
{
    unsigned char raw[4] = {0, 0, 0, 0};
    const unsigned char n = readData(raw, 4);
    // Lowest byte first: the bytes 34h 12h give 1234h. Bytes the entry does not have stay zero.
    const unsigned int value = unsigned(raw[0]) | unsigned(raw[1]) << 8 | unsigned(raw[2]) << 16 |
                               unsigned(raw[3]) << 24;
    switch (n) {
    case 0:
        return 0;
    case 1:
        return value & 0xFFu;
    case 2:
        return value & 0xFFFFu;
    case 3:
        return value & 0xFFFFFFu;
    default:
        return value;
    }
}

int CRemoteObjDicEntry::toInt32() const
{
    const unsigned int value = toUint32();
    // The data size decides where the sign bit is: a single byte FFh is 255 in toUint32 and
    // becomes -1 here.
    switch (std::min(m_dataSize, 4u)) {
    case 1:
        return static_cast<signed char>(value);
    case 2:
        return static_cast<short>(value);
    default:
        return static_cast<int>(value);
    }
}

void CRemoteObjDicEntry::initDataStorage()
{
    // A grown buffer and its capacity are kept, so a repeated upload can reuse them.
    m_cursor = static_cast<char*>(m_buffer);
    m_dataSize = 0;
}

void CRemoteObjDicEntry::initDataGathering()
{
    m_cursor = static_cast<char*>(m_buffer);
    m_dataSize = m_bufferSize;
}

void CRemoteObjDicEntry::restartDataGatheringAt(unsigned int offset)
{
    // With a 1000-byte buffer, offset 889 leaves 111 bytes to send; an offset past the end leaves
    // none, and the subtraction cannot wrap.
    const unsigned int start = std::min(offset, m_bufferSize);
    m_cursor = static_cast<char*>(m_buffer) + start;
    m_dataSize = m_bufferSize - start;
}

void CRemoteObjDicEntry::readFromSDO(CSDOMsg& msg)
{
    const unsigned int n = msg.getDataSize();
    const unsigned int newSize = m_dataSize + n;
    if (newSize > m_bufferSize) {
        // The first growth gives at least 4096 bytes, later ones double: 7 bytes arriving on a
        // full 8-byte buffer move the data to 4096 bytes, and overflowing those gives 8192. From
        // then on the value is found through dataBuffer(), not in the caller's buffer.
        unsigned int capacity = m_growable == nullptr ? FIRST_GROWABLE_SIZE : 2 * m_bufferSize;
        capacity = std::max(capacity, newSize);
        // Zeroed because operator== compares the whole buffer, including bytes no answer has
        // filled.
        char* grown = new char[capacity]();
        if (m_dataSize > 0 && m_buffer != nullptr)
            std::memcpy(grown, m_buffer, m_dataSize);
        // Only after the copy, since m_buffer may be this very block.
        delete[] m_growable;
        m_growable = grown;
        m_buffer = grown;
        m_bufferSize = capacity;
        m_cursor = grown + m_dataSize;
    }
    PARLO_TRACE_IF(StackDiag::TRACE_SDO, "DataSize: %d  BufSize: %d", m_dataSize, m_bufferSize);
    if (n > 0)
        msg.getData(m_cursor, static_cast<unsigned char>(n));
    m_dataSize = newSize;
    m_cursor += n;
}

unsigned int CRemoteObjDicEntry::writeToSDO(CSDOMsg& msg)
{
    const unsigned int taken = msg.setData(m_cursor, m_dataSize, true);
    // The clamp keeps the unsigned count from wrapping below zero.
    m_dataSize -= std::min(taken, m_dataSize);
    m_cursor += taken;
    // The message that takes the final bytes must carry the mark itself: if 10 bytes go out as 7
    // and 3, the first call returns 3 and the second marks its message and returns 0.
    if (m_dataSize == 0)
        msg.setLastSegment();
    return m_dataSize;
}

unsigned int CRemoteObjDicEntry::writeToBlockTransferSDO(CSDOMsg& msg)
{
    const unsigned int taken = msg.setBlockTransferData(m_cursor, m_dataSize);
    m_dataSize -= std::min(taken, m_dataSize);
    m_cursor += taken;
    // Set on every call, to true or false, unlike the mark in writeToSDO.
    msg.setBlockDownloadLastSegment(m_dataSize == 0);
    return m_dataSize;
}

bool CRemoteObjDicEntry::operator==(const CRemoteObjDicEntry& other) const
{
    if (m_key != other.m_key || m_bufferSize != other.m_bufferSize)
        return false;
    // Two empty buffers are equal whatever their pointers.
    if (m_bufferSize == 0)
        return true;
    if (m_buffer == nullptr || other.m_buffer == nullptr)
        return m_buffer == other.m_buffer;
    return std::memcmp(m_buffer, other.m_buffer, m_bufferSize) == 0;
}

CRemoteObjDicEntryList::CRemoteObjDicEntryList() = default;

CRemoteObjDicEntryList::~CRemoteObjDicEntryList()
{
    // Walks the vector, not the map, because entries with a repeated key are only in the vector.
    // The same pointer must therefore not be added twice.
    for (CRemoteObjDicEntry* entry : m_entries)
        delete entry;
}

void CRemoteObjDicEntryList::add(CRemoteObjDicEntry* entry)
{
    if (entry == nullptr)
        return;
    // emplace leaves an existing key alone, so a later entry with that key is reached only by
    // getItem, and count() exceeds size().
    m_index.emplace(entry->indexSubindexKey(), entry);
    m_entries.push_back(entry);
}

CRemoteObjDicEntry* CRemoteObjDicEntryList::find(unsigned short index, unsigned char subIndex) const
{
    const auto it = m_index.find(unsigned(index) << 16 | subIndex);
    return it == m_index.end() ? nullptr : it->second;
}

CRemoteObjDicEntry* CRemoteObjDicEntryList::getItem(unsigned int position) const
{
    return position < m_entries.size() ? m_entries[position] : nullptr;
}

} // namespace Zub
