/*
 * Default handling of SDO access to a local entry: sdoAccessData chooses by direction between
 * copying the value out and handing a write to the entry. Storing and restoring are passed on to
 * the entry.
 */
#include "parlo/objdic/RemotelyAccessible.h"

#include "parlo/objdic/LocalObjDicEntry.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/objdic/SdoTransferData.h"

#include <cstring>

namespace Zub {

IRemotelyAccessible::~IRemotelyAccessible() = default;

void IRemotelyAccessible::sdoReadData(CSdoTransferData& transfer)
{
    CLocalObjDicEntry* entry = transfer.entry;
    if (entry == nullptr || transfer.data == nullptr)
        return;
    // The smaller size wins: an 8-byte entry read into a 4-byte buffer delivers 4 bytes. An entry
    // without data reads as zeros.
    const std::uint32_t size = entry->dataSize() <= transfer.bufferSize ? entry->dataSize() : transfer.bufferSize;
    if (const void* data = entry->readData(); data != nullptr)
        std::memcpy(transfer.data, data, size);
    else
        std::memset(transfer.data, 0, size);
}

void IRemotelyAccessible::sdoWriteData(CSdoTransferData& transfer)
{
    if (transfer.entry == nullptr || transfer.writeParam == nullptr)
        return;
    // The hook's answer, abort code and changed flag stay in this copy.
    CObjDicWriteParam param = *transfer.writeParam;
    // The copied pointer would still lead where the transfer's block pointed, not to this copy's
    // old value.
    param.oldValuePtr = param.oldValue;
    transfer.entry->writeData(param);
}

void IRemotelyAccessible::finishDataAccess(CSdoTransferData&)
{
}

void IRemotelyAccessible::sdoAccessData(CSdoTransferData& transfer)
{
    // A transfer that already has an abort code leaves the entry untouched.
    if (transfer.abortCode != SDO_TRANSFER_COMPLETED)
        return;
    if (transfer.isWriteAccess())
        sdoWriteData(transfer);
    else
        sdoReadData(transfer);
}

void IRemotelyAccessible::restoreData(CLocalObjDicEntry* entry, const void* source)
{
    // Calls the entry directly; going through its owner, as the serializer does, would lead back
    // here.
    if (entry != nullptr)
        entry->restoreData(source);
}

void IRemotelyAccessible::storeData(CLocalObjDicEntry* entry, void* destination)
{
    if (entry != nullptr)
        entry->storeData(destination);
}

void* IRemotelyAccessible::objDicDataPtr(const CSdoTransferData& transfer) const
{
    return transfer.entry != nullptr ? transfer.entry->readData() : nullptr;
}

} // namespace Zub
