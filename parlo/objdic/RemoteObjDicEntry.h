// The value of one object of a remote node while it travels by SDO: filled
// answer by answer during an upload, emptied segment by segment during a
// download. Works on a caller's buffer or one of its own, and switches to a
// growing buffer when an upload brings more than the buffer holds.
#pragma once

#include "parlo/common/ObjDicIndex.h"
#include "parlo/parlo_export.h"

#include <map>
#include <vector>

namespace Zub {

class CSDOMsg;

class PARLO_EXPORT CRemoteObjDicEntry
{
public:
    // The most data one entry holds (sizes of an upload are 16-bit).
    static constexpr unsigned int MAX_DATA_SIZE = 0xFFFF;

    CRemoteObjDicEntry();
    // On the caller's buffer, which must outlive the entry.
    CRemoteObjDicEntry(void* buffer, unsigned short size, unsigned short index, unsigned char subIndex);
    CRemoteObjDicEntry(const void* buffer, unsigned short size, unsigned short index, unsigned char subIndex);
    // On a zeroed buffer of its own.
    CRemoteObjDicEntry(unsigned short size, unsigned short index, unsigned char subIndex);
    CRemoteObjDicEntry(const CRemoteObjDicEntry& other);
    CRemoteObjDicEntry& operator=(const CRemoteObjDicEntry& other);
    virtual ~CRemoteObjDicEntry();

    virtual unsigned char readData(void* dst, unsigned char maxSize) const;
    virtual unsigned char writeData(void* src, unsigned char size);

    const char* dataBuffer() const { return static_cast<const char*>(m_buffer); }
    unsigned int getBufferSize() const { return m_bufferSize; }
    unsigned int getDataSize() const { return m_dataSize; }
    unsigned int indexSubindexKey() const { return m_key; }
    CObjDicIndex objDicIndex() const { return CObjDicIndex::fromValue(m_key); }
    unsigned short index() const { return static_cast<unsigned short>(m_key >> 16); }
    unsigned char subIndex() const { return static_cast<unsigned char>(m_key & 0xFF); }
    void setIndex(unsigned short index);
    void setSubIndex(unsigned char subIndex);
    bool usesDynamicBuffer() const { return m_growable != nullptr; }
    int toInt32() const;
    unsigned int toUint32() const;
    // Values stay in CANopen byte order, the host's order here.
    void switchEndianess(bool) {}

    void initDataStorage();
    void initDataGathering();
    // Sends again from this many bytes into the buffer (at most its size):
    // what the server did not take of a block download.
    void restartDataGatheringAt(unsigned int offset);
    void readFromSDO(CSDOMsg& msg);
    unsigned int writeToSDO(CSDOMsg& msg);
    unsigned int writeToBlockTransferSDO(CSDOMsg& msg);

    // Equal for configuration writes: same key, same buffer size and bytes.
    bool operator==(const CRemoteObjDicEntry& other) const;
    bool operator!=(const CRemoteObjDicEntry& other) const { return !(*this == other); }

private:
    void copyFrom(const CRemoteObjDicEntry& other);
    void release();

    unsigned int m_key = 0;
    unsigned int m_bufferSize = 0;
    unsigned int m_allocatedSize = 0;
    unsigned int m_dataSize = 0;
    void* m_buffer = nullptr;
    char* m_cursor = nullptr;
    bool m_ownsBuffer = false;
    char* m_ownBuffer = nullptr; // kept when the growable buffer takes over
    char* m_growable = nullptr;
};

// A set of entries, each owned by the list, found by key or by position.
class PARLO_EXPORT CRemoteObjDicEntryList
{
public:
    CRemoteObjDicEntryList();
    ~CRemoteObjDicEntryList();
    CRemoteObjDicEntryList(const CRemoteObjDicEntryList&) = delete;
    CRemoteObjDicEntryList& operator=(const CRemoteObjDicEntryList&) = delete;

    // Takes ownership; the first entry of a key is the one found.
    void add(CRemoteObjDicEntry* entry);
    CRemoteObjDicEntry* find(unsigned short index, unsigned char subIndex) const;
    CRemoteObjDicEntry* getItem(unsigned int position) const;
    // The number of filed keys.
    unsigned int size() const { return static_cast<unsigned int>(m_index.size()); }
    // The number of added entries.
    unsigned int count() const { return static_cast<unsigned int>(m_entries.size()); }

private:
    std::map<unsigned int, CRemoteObjDicEntry*> m_index;
    std::vector<CRemoteObjDicEntry*> m_entries;
};

} // namespace Zub
