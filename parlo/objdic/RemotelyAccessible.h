// Interface of objects that serve the dictionary entries they own: the SDO
// server hands them the accesses to those entries, and the serializers let
// them hand out and take back the values they keep.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {

class CLocalObjDicEntry;
class CLocalObjDictionary;
class CSdoTransferData;

class PARLO_EXPORT IRemotelyAccessible
{
public:
    IRemotelyAccessible() = default;
    IRemotelyAccessible(const IRemotelyAccessible&) = default;
    IRemotelyAccessible& operator=(const IRemotelyAccessible&) = default;

    // Copies the entry's value into the transfer buffer.
    virtual void sdoReadData(CSdoTransferData& transfer);
    // Writes like the entry's own write but keeps the hook's answer to
    // itself: the client gets a confirmation and no change callback runs.
    virtual void sdoWriteData(CSdoTransferData& transfer);
    virtual ~IRemotelyAccessible();
    // After a completed access, outside the dictionary's lock for reads.
    virtual void finishDataAccess(CSdoTransferData& transfer);
    virtual void registerObjDicEntries(CLocalObjDictionary& dictionary) = 0;
    // Nothing when the transfer already carries an abort code.
    virtual void sdoAccessData(CSdoTransferData& transfer);
    // Take back (restore) or hand out (store) the entry's value as a
    // parameter image holds it.
    virtual void restoreData(CLocalObjDicEntry* entry, const void* source);
    virtual void storeData(CLocalObjDicEntry* entry, void* destination);

protected:
    void* objDicDataPtr(const CSdoTransferData& transfer) const;
};

} // namespace Zub
