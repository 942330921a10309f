// A local node with process data for the PDO tests: inputs that transmit
// PDOs may map, outputs that receive PDOs may map (with a change callback
// that records each change and a write hook that refuses one value), and
// frames it writes recorded with a result the test chooses.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace ParloTest {

// One recorded change: the entry's key and its previous and new value.
struct CEntryChange
{
    unsigned int key;
    std::uint32_t oldValue;
    std::uint32_t newValue;
};

class CPdoTestNode : public Zub::CSlaveDevice
{
public:
    static constexpr std::uint32_t REFUSED_OUTPUT = 0xDEADBEEFu;

    explicit CPdoTestNode(unsigned char nodeId)
        : Zub::CSlaveDevice(nodeId)
    {
        using namespace Zub;
        addObjDicEntry(0x6000, 1, &digitalIn, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                       OBJDIC_PDO_MAPPING_TPDO);
        addObjDicEntry(0x6401, 1, &analogIn, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                       OBJDIC_PDO_MAPPING_TPDO);
        addObjDicEntry(0x6402, 1, &counterIn, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                       OBJDIC_PDO_MAPPING_TPDO);
        const ObjDicEntryChangeCallback record(this, &CPdoTestNode::recordChange);
        addObjDicEntry(0x6200, 1, &digitalOut, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                       OBJDIC_PDO_MAPPING_RPDO)
            ->setEntryChangeCallback(record);
        addObjDicEntry(0x6411, 1, &analogOut, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                       OBJDIC_PDO_MAPPING_RPDO)
            ->setEntryChangeCallback(record);
        CLocalObjDicEntry* guarded = addObjDicEntry(0x6300, 1, &guardedOut, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                                                    OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_RPDO);
        guarded->setEntryChangeCallback(record);
        guarded->setEntryWriteCallback(ObjDicEntryWriteCallback(this, &CPdoTestNode::refuseOneValue));
        addObjDicEntry(0x2200, 0, &plain, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                       OBJDIC_PDO_MAPPING_NONE);
        addObjDicEntry(0x2201, 0, text, sizeof text, CANOPEN_VISIBLE_STRING, ENDIAN_INSENSITIVE,
                       OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_BOTH);
    }

    int writeCANMsg(const Zub::CCANMsg& frame) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_written.push_back(frame);
        }
        const int result = sendResult.load();
        return result != 0 ? result : Zub::CSlaveDevice::writeCANMsg(frame);
    }

    // Frames written with this identifier (failed attempts included).
    std::vector<Zub::CCANMsg> written(unsigned int canId) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Zub::CCANMsg> out;
        for (const auto& frame : m_written)
            if (frame.getID() == canId)
                out.push_back(frame);
        return out;
    }
    void clearWritten()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_written.clear();
    }
    std::vector<CEntryChange> changes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_changes;
    }

    // Sets an application value the way application code does.
    template <class T>
    void setValue(T& variable, T value)
    {
        Zub::CObjDicAccessGuard guard(objectDictionary());
        variable = value;
    }
    template <class T>
    T value(const T& variable) const
    {
        Zub::CObjDicAccessGuard guard(objectDictionary());
        return variable;
    }

    // The three cycles from initialising to pre-operational, in this thread.
    void bootToPreOperational()
    {
        for (int i = 0; i < 3; ++i)
            process();
    }
    void applyNmt(unsigned char command)
    {
        NMTSlave()->processNmtRequest(command);
        process();
    }

    std::uint8_t digitalIn = 0;
    std::uint16_t analogIn = 0;
    std::uint32_t counterIn = 0;
    std::uint8_t digitalOut = 0;
    std::uint16_t analogOut = 0;
    std::uint32_t guardedOut = 0;
    std::uint32_t plain = 0;
    char text[10] = {};
    std::atomic<int> sendResult{0};
    // Source of the last write the hook of 6300h sub 1 saw: 0 SDO, 1 PDO.
    std::atomic<int> lastHookSource{-1};

private:
    void recordChange(Zub::CLocalObjDicEntry* entry, void* oldValue)
    {
        std::uint32_t before = 0;
        std::uint32_t now = 0;
        std::memcpy(&before, oldValue, entry->dataSize());
        Zub::CObjDicAccessGuard guard(objectDictionary());
        objectDictionary()->readData(entry, &now, entry->dataSize());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changes.push_back({entry->objDicIndex().value(), before, now});
    }
    bool refuseOneValue(Zub::CLocalObjDicEntry* entry, Zub::CObjDicWriteParam& param)
    {
        lastHookSource = static_cast<int>(param.source);
        std::uint32_t value = 0;
        std::memcpy(&value, param.newData, 4);
        if (value == REFUSED_OUTPUT)
            return false;
        entry->writeData(param.newData);
        return true;
    }

    mutable std::mutex m_mutex;
    std::vector<Zub::CCANMsg> m_written;
    std::vector<CEntryChange> m_changes;
};

// One expedited SDO download straight into the node's server; the abort
// code of the answer (0 for a confirmation).
inline std::uint32_t sdoWrite(Zub::CSlaveDevice& node, unsigned short index, unsigned char subIndex,
                              std::uint32_t value, unsigned char size)
{
    static const unsigned char command[] = {0x23, 0x2F, 0x2B, 0x27, 0x23};
    Zub::CCANMsg request(0x600u + node.getNodeId(), 8);
    request[0] = command[size & 3u];
    request[1] = static_cast<unsigned char>(index);
    request[2] = static_cast<unsigned char>(index >> 8);
    request[3] = subIndex;
    for (unsigned char i = 0; i < 4; ++i)
        request[static_cast<unsigned char>(4 + i)] = static_cast<unsigned char>(i < size ? value >> (8 * i) : 0);
    Zub::CCANMsg response;
    node.processRxSdo(request, response);
    if (response[0] == 0x80)
        return static_cast<std::uint32_t>(response[4] | (response[5] << 8) | (response[6] << 16)
                                          | (static_cast<std::uint32_t>(response[7]) << 24));
    return response[0] == 0x60 ? 0u : 0xFFFFFFFFu;
}

// One expedited SDO upload; the value (4 bytes at most).
inline std::uint32_t sdoRead(Zub::CSlaveDevice& node, unsigned short index, unsigned char subIndex)
{
    Zub::CCANMsg request(0x600u + node.getNodeId(), 8);
    request[0] = 0x40;
    request[1] = static_cast<unsigned char>(index);
    request[2] = static_cast<unsigned char>(index >> 8);
    request[3] = subIndex;
    Zub::CCANMsg response;
    node.processRxSdo(request, response);
    return static_cast<std::uint32_t>(response[4] | (response[5] << 8) | (response[6] << 16)
                                      | (static_cast<std::uint32_t>(response[7]) << 24));
}

// A receive-PDO frame of the given bytes.
inline Zub::CCANMsg pdoFrame(unsigned int canId, std::vector<std::uint8_t> bytes)
{
    Zub::CCANMsg frame(canId, static_cast<unsigned char>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
        frame[static_cast<unsigned char>(i)] = bytes[i];
    return frame;
}

} // namespace ParloTest
