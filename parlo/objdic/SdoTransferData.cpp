/*
 * Resets a transfer's progress and finds its SDO server through the dictionary.
 */
#include "parlo/objdic/SdoTransferData.h"

#include "parlo/objdic/LocalObjDictionary.h"

namespace Zub {

CSdoTransferData::CSdoTransferData() = default;

// Buffer, entry and dictionary stay set; clearing writeParam makes isWriteAccess() answer false.
void CSdoTransferData::reset()
{
    idle = 1;
    abortCode = SDO_TRANSFER_COMPLETED;
    transferredBytes = 0;
    writeParam = nullptr;
}

CSDOServer* CSdoTransferData::SDOServer() const
{
    return dictionary != nullptr ? dictionary->SDOServer() : nullptr;
}

} // namespace Zub
