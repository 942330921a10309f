/*
 * Routes the store and restore of one entry's value through the object that owns the entry, or
 * straight to the entry when it has no owner, and gives a storage's parameter calls a fixed
 * negative result by default.
 */
#include "parlo/objdic/ObjDicSerializer.h"
#include "parlo/objdic/LocalObjDicEntry.h"
#include "parlo/objdic/RemotelyAccessible.h"
#include "parlo/objdic/SerializedObjDicStorage.h"

namespace Zub {

IObjDicSerializer::~IObjDicSerializer() = default;

void IObjDicSerializer::storeEntryData(CLocalObjDicEntry* entry, void* destination)
{
    if (IRemotelyAccessible* owner = entry->remotelyAccessibleObject())
        owner->storeData(entry, destination);
    else
        entry->storeData(destination);
}

void IObjDicSerializer::restoreEntryData(CLocalObjDicEntry* entry, const void* source)
{
    if (IRemotelyAccessible* owner = entry->remotelyAccessibleObject())
        owner->restoreData(entry, source);
    else
        entry->restoreData(source);
}

int ISerializedObjDicStorage::getParamBuffer(char*&, unsigned int&, IObjDicSerializer::eParamTypeFlags)
{
    // Returned whatever the arguments; the buffer pointer and size stay as the caller set them.
    return -95;
}

int ISerializedObjDicStorage::restoreParam(char*, unsigned int, IObjDicSerializer::eParamTypeFlags)
{
    return -95;
}

ISerializedObjDicStorage::~ISerializedObjDicStorage() = default;

} // namespace Zub
