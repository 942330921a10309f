// One object of a remote node mapped into a PDO, as the master's process data
// image holds it: the value in CANopen byte order, whether the master wrote it
// since the last transmission, and its key (index, sub-index, direction).
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/pdo/PdoHost.h"
#include "parlo/parlo_export.h"

#include <atomic>
#include <memory>

namespace Zub {

class CRemoteDevice;
class CRemoteObjDicEntry;

class PARLO_EXPORT CProcessDataEntry : public IPdoProcessData
{
public:
    // Told of every value the master writes into an output entry; runs with
    // the image lock held.
    class PARLO_EXPORT IWriteListener
    {
    public:
        virtual void processDataWritten(const CProcessDataEntry* entry) = 0;

    protected:
        ~IWriteListener() = default;
    };

    // ORed into the key.
    enum epProcDataDirection : unsigned int { INPUT_DATA = 0, OUTPUT_DATA = 0x80000000u };

    virtual ~CProcessDataEntry();
    CProcessDataEntry(const CProcessDataEntry&) = delete;
    CProcessDataEntry& operator=(const CProcessDataEntry&) = delete;

    // The value into the caller's entry, at most its buffer size; the
    // caller's data size stays. Values travel unconverted.
    virtual void readProcData(CRemoteObjDicEntry& entry, eEndianHandling endian);
    // The caller's value in, at most its data size; marks the entry changed
    // and tells the write listener.
    virtual void writeProcData(CRemoteObjDicEntry& entry, eEndianHandling endian);

    static CProcessDataEntry* createInputProcessData(unsigned char size, unsigned short index,
                                                     unsigned char subIndex);
    static CProcessDataEntry* createOutputProcessData(unsigned char size, unsigned short index,
                                                      unsigned char subIndex);
    static unsigned int buildKey(unsigned short index, unsigned char subIndex, bool output);

    // Stores data-size bytes from a received frame; false when they are the
    // bytes held already. The changed flag belongs to the master's writes only.
    bool writeReceivedProcessData(const void* src) override;
    // The node's current value by SDO, straight into the data.
    int initFromDev(CRemoteDevice* device);

    void setTransmitted() override { m_changed.store(false, std::memory_order_relaxed); }
    bool changed() const override { return m_changed.load(std::memory_order_relaxed); }
    const char* data() const override { return m_data.get(); }
    unsigned char getDataSize() const override { return m_dataSize; }
    unsigned short getObjDicIndex() const override { return static_cast<unsigned short>(m_key >> 8); }
    unsigned short getObjDicSub() const override { return static_cast<unsigned short>(m_key & 0xFFu); }
    unsigned int getObjDicKey() const { return m_key; }
    bool isOutputData() const { return (m_key & OUTPUT_DATA) != 0; }
    void setWriteListener(IWriteListener* listener) { m_writeListener = listener; }

    bool operator<(const CProcessDataEntry& other) const { return m_key < other.m_key; }

protected:
    CProcessDataEntry(unsigned char size, unsigned short index, unsigned char subIndex,
                      epProcDataDirection direction);

private:
    bool hasProcessDataChanged(const void* src) const;

    // Zeroed, so a read before the first value yields 0 rather than garbage.
    std::unique_ptr<char[]> m_data;
    // Set by the writing thread, cleared by the transmitting one.
    std::atomic<bool> m_changed{false};
    unsigned int m_key;
    unsigned char m_dataSize;
    IWriteListener* m_writeListener = nullptr;
};

} // namespace Zub
