/*
 * Holds one dictionary value and moves it between its variable, or the entry's own eight bytes for
 * a constant, and SDO transfer buffers. An SDO access goes to the owner object when there is one;
 * otherwise the entry copies the value itself. On a write, the write step detects a change and
 * runs the hook or a plain copy, leaving its outcome in a parameter block. The notification comes
 * last, because it works from the change flag and old value in that block.
 */
#include "parlo/objdic/LocalObjDicEntry.h"

#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/objdic/RemotelyAccessible.h"
#include "parlo/objdic/SdoTransferData.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/common/StackDiag.h"
#include "zub/Diag.h"

#include <algorithm>
#include <cstring>

namespace Zub {

CLocalObjDicEntry::CLocalObjDicEntry(unsigned short index, unsigned char subIndex, void* data, std::uint32_t size,
                                     eStdDataType type, eEndianHandling endian, eObjDicEntryAccessType access,
                                     eObjDicStorageType storage, eObjDicPdoMapping mapping,
                                     IRemotelyAccessible* owner)
    : m_data(data)
    , m_owner(owner)
    , m_key(objDicKey(index, subIndex))
    , m_dataSize(size)
    , m_dataType(type)
    , m_flags(0)
{
    // For a type of fixed size the type decides: a 32-bit type given with size 2 ends up with 4
    // bytes. The variable behind data must therefore be at least as large as its type. A negative
    // type size leaves the given size alone.
    const long typeSize = sizeOfCANopenType(type);
    if (typeSize >= 0 && static_cast<std::uint32_t>(typeSize) != size) {
        Diag::stdErrPrintf("Data size %d does not match type size %d\n", static_cast<int>(size),
                           static_cast<int>(typeSize));
        m_dataSize = static_cast<std::uint32_t>(typeSize);
    }
    // Access, byte order, storage and mapping share one word in separate bits. A 4-byte read-write
    // variable in CANopen order, mappable both ways, gets 3 + 8 + 32 + 192 = 0xEB. A single byte
    // has no byte order, so it never gets the endian bit.
    m_flags = static_cast<std::uint16_t>(access & OBJDIC_FLAG_ACCESS_MASK);
    if (endian == ENDIAN_CANOPEN && m_dataSize > 1)
        m_flags |= OBJDIC_FLAG_ENDIAN;
    m_flags |= static_cast<std::uint16_t>(storage & OBJDIC_FLAG_STORAGE_MASK);
    m_flags |= static_cast<std::uint16_t>(mapping & (OBJDIC_FLAG_TPDO | OBJDIC_FLAG_RPDO));
    if (storage == OBJDIC_STORAGE_CONSTANT) {
        // A constant keeps its value in the entry; more than the place holds
        // would be read past it.
        m_dataSize = std::min<std::uint32_t>(m_dataSize, sizeof(m_constValue));
        m_data = nullptr;
    }
}

CLocalObjDicEntry::~CLocalObjDicEntry() = default;

eObjDicEntryAccessType CLocalObjDicEntry::accessType() const
{
    return static_cast<eObjDicEntryAccessType>(m_flags & OBJDIC_FLAG_ACCESS_MASK);
}

eObjDicStorageType CLocalObjDicEntry::storageType() const
{
    return static_cast<eObjDicStorageType>(m_flags & OBJDIC_FLAG_STORAGE_MASK);
}

eEndianHandling CLocalObjDicEntry::endianHandling() const
{
    return careAboutEndianess() ? ENDIAN_CANOPEN : ENDIAN_INSENSITIVE;
}

unsigned short CLocalObjDicEntry::index() const
{
    // The key value carries the index in its upper 16 bits and the subindex in the lowest 8:
    // 0x10100001 gives 0x1010 here and 1 in subIndex().
    return static_cast<unsigned short>(objDicKeyValue(m_key) >> 16);
}

unsigned char CLocalObjDicEntry::subIndex() const
{
    return static_cast<unsigned char>(objDicKeyValue(m_key) & 0xFFu);
}

bool CLocalObjDicEntry::isDataPtrValid() const
{
    return readData() != nullptr;
}

bool CLocalObjDicEntry::isReadable() const
{
    return accessType() != OBJDIC_ACCESS_WRITE_ONLY;
}

bool CLocalObjDicEntry::isWritable() const
{
    const auto access = accessType();
    return access == OBJDIC_ACCESS_WRITE_ONLY || access == OBJDIC_ACCESS_READ_WRITE;
}

bool CLocalObjDicEntry::isStorable() const
{
    // Tests m_data and not readData(), so a constant is left out whatever its access type says.
    return isWritable() && m_data != nullptr && m_dataSize != 0;
}

void CLocalObjDicEntry::setFlag(std::uint16_t mask, bool on)
{
    if (on)
        m_flags = static_cast<std::uint16_t>(m_flags | mask);
    else
        m_flags = static_cast<std::uint16_t>(m_flags & ~mask);
}

void* CLocalObjDicEntry::readData()
{
    if (storageType() == OBJDIC_STORAGE_CONSTANT)
        return m_constValue;
    return m_data;
}

const void* CLocalObjDicEntry::readData() const
{
    if (storageType() == OBJDIC_STORAGE_CONSTANT)
        return m_constValue;
    return m_data;
}

void CLocalObjDicEntry::writeData(const void* source)
{
    if (void* data = readData(); data != nullptr && source != nullptr)
        std::memmove(data, source, m_dataSize);
}

void CLocalObjDicEntry::writeDataWithSize(const void* source, std::uint32_t size)
{
    // A shorter source replaces the leading bytes and the rest keep their old values; a longer one
    // is cut at the entry's size.
    if (void* data = readData(); data != nullptr && source != nullptr)
        std::memmove(data, source, std::min(size, m_dataSize));
}

void CLocalObjDicEntry::storeData(void* destination) const
{
    if (const void* data = readData(); data != nullptr && destination != nullptr)
        std::memmove(destination, data, m_dataSize);
}

void CLocalObjDicEntry::restoreData(const void* source)
{
    writeData(source);
}

void CLocalObjDicEntry::copyDataConsiderEndian(void* destination) const
{
    if (const void* data = readData(); data != nullptr && destination != nullptr)
        CANopen::memcpySwap(destination, data, m_dataSize, ENDIAN_CANOPEN);
}

std::uint32_t CLocalObjDicEntry::copyDataForTransmission(CSdoTransferData& transfer)
{
    if (m_dataSize > transfer.bufferSize) {
        PARLO_CHECK(false, "m_dwDataSize <= SdoTransferData.BufferSize");
        // The server sizes the buffer from the entry; a smaller one is never
        // written past.
        transfer.abortCode = SDO_ABORT_GENERAL;
        return 0;
    }
    if (m_owner != nullptr) {
        {
            // The lock covers the owner's access but is released before finishDataAccess(), which
            // is skipped after an abort. Nothing is copied from the entry on this path, so filling
            // the buffer is up to the owner.
            CObjDicAccessGuard guard(transfer.dictionary);
            m_owner->sdoAccessData(transfer);
        }
        if (transfer.abortCode != SDO_TRANSFER_COMPLETED)
            return 0;
        m_owner->finishDataAccess(transfer);
        return m_dataSize;
    }
    CObjDicAccessGuard guard(transfer.dictionary);
    // An entry without data reads as zeros over its full size, so no earlier buffer contents are
    // sent.
    if (const void* data = readData(); data != nullptr)
        std::memcpy(transfer.data, data, m_dataSize);
    else
        std::memset(transfer.data, 0, m_dataSize);
    return m_dataSize;
}

void CLocalObjDicEntry::storeReceivedData(CSdoTransferData& transfer)
{
    if (m_dataSize > transfer.bufferSize) {
        PARLO_CHECK(false, "m_dwDataSize >= SdoTransferData.BufferSize");
        // Fewer bytes than the entry holds: the rest would be stale bytes.
        transfer.abortCode = SDO_ABORT_LENGTH_TOO_LOW;
        return;
    }
    CObjDicWriteParam param;
    param.newData = transfer.data;
    param.transferredBytes = transfer.transferredBytes;
    param.server = transfer.dictionary != nullptr ? transfer.dictionary->SDOServer() : nullptr;
    param.oldValuePtr = param.oldValue;
    // Owners reach the new value through this block, as CLocalObjDictionary::sdoAccessData() does,
    // so it has to be linked before they are called.
    transfer.writeParam = &param;

    // Held until the function returns, so change callbacks and signal receivers run with the
    // dictionary locked.
    CObjDicAccessGuard guard(transfer.dictionary);
    if (m_owner != nullptr) {
        m_owner->sdoAccessData(transfer);
        if (transfer.abortCode != SDO_TRANSFER_COMPLETED) {
            transfer.writeParam = nullptr;
            return;
        }
        m_owner->finishDataAccess(transfer);
    } else {
        writeData(param);
        transfer.abortCode = param.abortCode;
    }
    signalDataChange(param.changed != 0, param.oldValuePtr);
    // The block lives on this stack frame only.
    transfer.writeParam = nullptr;
}

void CLocalObjDicEntry::writeData(CObjDicWriteParam& param)
{
    param.changed = 0;
    void* data = readData();
    // With neither data nor a hook the write is accepted and dropped, with no change reported.
    // Past this point a null data pointer implies a hook, which is why the plain memmove() below
    // needs no test.
    if (data == nullptr && m_writeCallback.isEmpty()) {
        param.accepted = 1;
        return;
    }
    bool changed = false;
    // The comparison is made only when someone would be told of a change. It must come before the
    // write, which replaces the old bytes; those are kept only when they fit into param.oldValue.
    if (data != nullptr && (!m_changeCallback.isEmpty() || getFlag(OBJDIC_FLAG_SIGNAL_CHANGE))) {
        changed = std::memcmp(data, param.newData, m_dataSize) != 0;
        if (changed && m_dataSize <= sizeof(param.oldValue) && param.oldValuePtr != nullptr)
            std::memcpy(param.oldValuePtr, data, m_dataSize);
    }
    bool accepted = true;
    // The hook takes the place of the copy, so storing the value is its own task. If it refuses,
    // changed stays 0 even when the bytes differed.
    if (!m_writeCallback.isEmpty())
        accepted = m_writeCallback(this, param);
    else
        std::memmove(data, param.newData, m_dataSize);
    param.accepted = accepted ? 1 : 0;
    param.changed = (changed && accepted) ? 1 : 0;
}

void CLocalObjDicEntry::signalDataChange(bool changed, void* oldValue)
{
    if (!changed)
        return;
    // The old value may lie in a block on the writer's stack, so a receiver that needs it later
    // has to copy it during the call.
    if (!m_changeCallback.isEmpty())
        m_changeCallback(this, oldValue);
    if (getFlag(OBJDIC_FLAG_SIGNAL_CHANGE))
        dataChanged.emit(m_key, oldValue);
}

} // namespace Zub
