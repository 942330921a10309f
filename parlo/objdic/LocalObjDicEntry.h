// One entry of a local node's object dictionary: either a constant held in
// the entry or a pointer to a variable that some object of the node owns,
// with its access rights, byte-order flag, PDO mapping, write hook and change
// notification.
#pragma once

#include "parlo/objdic/ObjDicTypes.h"
#include "parlo/parlo_export.h"
#include "zub/Callback.h"
#include "zub/Sigslot.h"

#include <cstdint>

namespace Zub {

class CLocalObjDicEntry;
class CLocalObjDictionary;
class CSdoTransferData;
class IRemotelyAccessible;
struct CObjDicWriteParam;

enum eObjDicEntryAccessType {
    OBJDIC_ACCESS_CONST = 0,
    OBJDIC_ACCESS_READ_ONLY = 1,
    OBJDIC_ACCESS_WRITE_ONLY = 2,
    OBJDIC_ACCESS_READ_WRITE = 3,
};

enum eObjDicStorageType {
    OBJDIC_STORAGE_CONSTANT = 16,
    OBJDIC_STORAGE_VARIABLE = 32,
};

enum eObjDicPdoMapping {
    OBJDIC_PDO_MAPPING_NONE = 0,
    OBJDIC_PDO_MAPPING_TPDO = 64,
    OBJDIC_PDO_MAPPING_RPDO = 128,
    OBJDIC_PDO_MAPPING_BOTH = 192,
};

// Bits of the entry's flag word beyond the access type.
enum eObjDicEntryFlag {
    OBJDIC_FLAG_ACCESS_MASK = 0x0007,
    OBJDIC_FLAG_ENDIAN = 0x0008,
    OBJDIC_FLAG_STORAGE_MASK = 0x0030,
    OBJDIC_FLAG_TPDO = 0x0040,
    OBJDIC_FLAG_RPDO = 0x0080,
    OBJDIC_FLAG_SIGNAL_CHANGE = 0x0100,
};

using ObjDicEntryChangeCallback = cb::Callback2<void, CLocalObjDicEntry*, void*>;
using ObjDicEntryWriteCallback = cb::Callback2<bool, CLocalObjDicEntry*, CObjDicWriteParam&>;

class PARLO_EXPORT CLocalObjDicEntry
{
public:
    // A type of fixed size overrides a different given size (with a warning
    // on standard error); strings and domains keep the given size.
    CLocalObjDicEntry(unsigned short index, unsigned char subIndex, void* data, std::uint32_t size,
                      eStdDataType type, eEndianHandling endian, eObjDicEntryAccessType access,
                      eObjDicStorageType storage, eObjDicPdoMapping mapping, IRemotelyAccessible* owner);
    ~CLocalObjDicEntry();
    CLocalObjDicEntry(const CLocalObjDicEntry&) = delete;
    CLocalObjDicEntry& operator=(const CLocalObjDicEntry&) = delete;

    eObjDicEntryAccessType accessType() const;
    eObjDicStorageType storageType() const;
    eStdDataType canopenDataType() const { return m_dataType; }
    bool careAboutEndianess() const { return getFlag(OBJDIC_FLAG_ENDIAN); }
    eEndianHandling endianHandling() const;
    std::uint32_t dataSize() const { return m_dataSize; }
    unsigned short index() const;
    unsigned char subIndex() const;
    CObjDicIndex objDicIndex() const { return m_key; }
    bool isDataPtrValid() const;
    bool isReadable() const;
    bool isWritable() const;
    bool isMappableIntoRPDO() const { return getFlag(OBJDIC_FLAG_RPDO); }
    bool isMappableIntoTPDO() const { return getFlag(OBJDIC_FLAG_TPDO); }
    // Writable, with data and a size: part of a parameter image.
    bool isStorable() const;
    bool getFlag(std::uint16_t mask) const { return (m_flags & mask) != 0; }
    void setFlag(std::uint16_t mask, bool on);
    IRemotelyAccessible* remotelyAccessibleObject() const { return m_owner; }

    // An empty callback removes the installed one.
    void setEntryChangeCallback(const ObjDicEntryChangeCallback& callback) { m_changeCallback = callback; }
    void setEntryWriteCallback(const ObjDicEntryWriteCallback& callback) { m_writeCallback = callback; }

    // Plain copies without hook, notification or lock; callers hold the
    // dictionary's lock where needed. Nothing happens without data.
    void writeData(const void* source);
    void writeDataWithSize(const void* source, std::uint32_t size);
    void storeData(void* destination) const;
    void restoreData(const void* source);
    // The value in CANopen byte order.
    void copyDataConsiderEndian(void* destination) const;

    // Applies a completed SDO write held in the transfer buffer.
    void storeReceivedData(CSdoTransferData& transfer);

    // Emitted after a changing write while OBJDIC_FLAG_SIGNAL_CHANGE is set.
    sigslot::signal2<CObjDicIndex, void*> dataChanged;

protected:
    friend class CLocalObjDictionary;
    friend class IRemotelyAccessible;
    friend class CSDOServer;
    // Receiving a PDO runs the write step and the notification of each entry.
    friend class CSlaveRxPDO;

    // The value's address: the variable, or the entry's own place for a constant.
    void* readData();
    const void* readData() const;
    // Fills the transfer buffer for an SDO read; the byte count.
    std::uint32_t copyDataForTransmission(CSdoTransferData& transfer);
    // The write step: compare, then the hook or a plain copy.
    void writeData(CObjDicWriteParam& param);
    void signalDataChange(bool changed, void* oldValue);

private:
    void* m_data;
    IRemotelyAccessible* m_owner;
    CObjDicIndex m_key;
    std::uint32_t m_dataSize;
    ObjDicEntryChangeCallback m_changeCallback;
    ObjDicEntryWriteCallback m_writeCallback;
    eStdDataType m_dataType;
    std::uint16_t m_flags;
    // The value of a constant entry.
    std::uint8_t m_constValue[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

} // namespace Zub
