// Stand-ins for the logical device, its process data image and the remote
// device's configuration writer, so the PDO classes can be tested on their
// own: the host hands out image entries of its own, records change
// notifications and reaches the node through a real remote node's SDO
// client.
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/device/CfgWriter.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/pdo/PdoHost.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ParloTest {

// One object of the process image, held as a buffer whose size is fixed at construction. The
// changed flag belongs to the sending direction: write() sets it and setTransmitted() clears it.
class CTestProcessData : public Zub::IPdoProcessData
{
public:
    CTestProcessData(unsigned char size, unsigned short index, unsigned char sub)
        : m_data(size, 0), m_index(index), m_sub(sub)
    {
    }
    virtual ~CTestProcessData() = default;

    unsigned char getDataSize() const override { return static_cast<unsigned char>(m_data.size()); }
    unsigned short getObjDicIndex() const override { return m_index; }
    unsigned short getObjDicSub() const override { return m_sub; }
    const char* data() const override { return m_data.data(); }
    bool changed() const override { return m_changed; }
    void setTransmitted() override { m_changed = false; }
    // Reads getDataSize() bytes from src, so the caller must supply at least that many. It returns
    // true only when the content differs, and it leaves the changed flag alone, so a received
    // value is not queued for sending.
    bool writeReceivedProcessData(const void* src) override
    {
        if (std::memcmp(src, m_data.data(), m_data.size()) == 0)
            return false;
        std::memcpy(m_data.data(), src, m_data.size());
        return true;
    }

    // The master writes a value (host lock held by the caller).
    void write(std::vector<unsigned char> bytes)
    {
        // Surplus bytes are ignored, and a shorter vector leaves the remaining bytes at their old
        // values.
        for (std::size_t i = 0; i < m_data.size() && i < bytes.size(); ++i)
            m_data[i] = static_cast<char>(bytes[i]);
        // Set even when the new bytes equal the old ones.
        m_changed = true;
    }
    std::vector<unsigned char> bytes() const { return std::vector<unsigned char>(m_data.begin(), m_data.end()); }

private:
    std::vector<char> m_data;
    unsigned short m_index;
    unsigned char m_sub;
    bool m_changed = false;
};

// Owns the image entries but not the node, which must outlive it. The image and the list of
// notifications have separate locks.
class CTestPdoHost : public Zub::IPdoHost
{
public:
    CTestPdoHost(Zub::CRemoteNode* node, unsigned char logicalDeviceIndex)
        : m_node(node), m_index(logicalDeviceIndex)
    {
    }
    virtual ~CTestPdoHost() = default;

    Zub::CRemoteNode* pdoNode() const override { return m_node; }
    unsigned char logicalDeviceIndex() const override { return m_index; }
    int readObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                        Zub::eEndianHandling endian) override
    {
        // Needs a node. Every endian setting except ENDIAN_INSENSITIVE becomes true for the node's
        // byte order flag.
        return m_node->readObjDicEntry(data, size, index, subIndex, endian != Zub::ENDIAN_INSENSITIVE);
    }
    int writeObjDicEntry(const void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                         Zub::eEndianHandling endian) override
    {
        return m_node->writeObjDicEntry(data, size, index, subIndex, endian != Zub::ENDIAN_INSENSITIVE);
    }
    Zub::IPdoProcessData* pdoProcessData(unsigned char size, unsigned short index, unsigned char subIndex,
                                         bool output) override
    {
        // Bit 31 separates outputs from inputs: 6040h sub 0 is 80604000h as an output and
        // 00604000h as an input. entry() builds the same key, so both expressions must change
        // together.
        const unsigned int key = ((unsigned(index) << 8) & 0xFFFFFFu) | subIndex | (unsigned(output) << 31);
        // The first request creates the entry and later ones return the same object, so the size
        // counts only the first time. The returned pointer stays valid while the map grows,
        // because the map holds pointers to the entries.
        std::unique_ptr<CTestProcessData>& entry = m_entries[key];
        if (!entry)
            entry.reset(new CTestProcessData(size, index, subIndex));
        return entry.get();
    }
    // Must be paired with endPdoDataAccess() on the same thread.
    void beginPdoDataAccess() const override { m_lock.lock(); }
    void endPdoDataAccess() const override { m_lock.unlock(); }
    void pdoDataChanged(unsigned short index, unsigned char subIndex) override
    {
        std::lock_guard<std::mutex> guard(m_changesLock);
        m_changes.emplace_back(index, subIndex);
    }

    // Looks up without creating, so a null result proves that no PDO has requested the object in
    // that direction.
    CTestProcessData* entry(unsigned short index, unsigned char sub, bool output)
    {
        auto it = m_entries.find(((unsigned(index) << 8) & 0xFFFFFFu) | sub | (unsigned(output) << 31));
        return it == m_entries.end() ? nullptr : it->second.get();
    }
    std::size_t entryCount() const { return m_entries.size(); }
    // Writes a value as the logical device would, under the image lock.
    void writeOutput(unsigned short index, unsigned char sub, std::vector<unsigned char> bytes)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // The object must already be mapped by a receive PDO, since entry() gives null for an
        // unknown one.
        entry(index, sub, true)->write(std::move(bytes));
    }
    // Returns a copy, so the caller can go through it while further notifications arrive.
    std::vector<std::pair<unsigned short, unsigned char>> changes()
    {
        std::lock_guard<std::mutex> guard(m_changesLock);
        return m_changes;
    }
    void clearChanges()
    {
        std::lock_guard<std::mutex> guard(m_changesLock);
        m_changes.clear();
    }

private:
    Zub::CRemoteNode* m_node;
    unsigned char m_index;
    std::map<unsigned int, std::unique_ptr<CTestProcessData>> m_entries;
    // Recursive, so a thread that already holds the image can call writeOutput(); mutable, because
    // the access methods are const.
    mutable std::recursive_mutex m_lock;
    std::mutex m_changesLock;
    std::vector<std::pair<unsigned short, unsigned char>> m_changes;
};

// Writes an entry only when the node holds another value.
class CTestCfgWriter : public Zub::ICfgWriter
{
public:
    explicit CTestCfgWriter(Zub::CRemoteNode* node) : m_node(node) {}
    // Reads the node's value first and returns a read error without writing. The flag is only ever
    // set, so one variable can gather the outcome of several entries.
    int writeCfgEntryToDevice(Zub::CRemoteObjDicEntry& entry, bool& changed, bool byteOrder) override
    {
        // Takes size, index and subindex from the wanted entry, so that the comparison below
        // covers the same object.
        Zub::CRemoteObjDicEntry current(static_cast<unsigned short>(entry.getBufferSize()), entry.index(),
                                        entry.subIndex());
        const int result = m_node->readObjDicEntry(current, byteOrder);
        if (result != 0)
            return result;
        if (current == entry)
            return 0;
        // Set before the write, so it stays true even when the write then fails.
        changed = true;
        return m_node->writeObjDicEntry(entry, byteOrder);
    }

private:
    Zub::CRemoteNode* m_node;
};

} // namespace ParloTest
