// The serial server's way into the SDO server: whole accesses that never
// touch the state of a transfer coming over CAN.
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/objdic/SdoTransferData.h"
#include "parlo/sdo/SDOServer.h"
#include "parlo/sdo/SDOServer_p.h"

#include <algorithm>
#include <utility>

namespace Zub {

namespace {

// The transfer fields of the server, put aside while a side access runs.
struct TransferState
{
    CSDOServerPrivate::eMode mode;
    CLocalObjDicEntry* entry;
    SdoDownload::Capacity capacity;
    std::uint32_t indicatedSize, transferred, uploadSize, multiplexer;
    std::uint8_t lastToggle;
    bool segmentAnswered, answered;
    std::vector<std::uint8_t> buffer;
};

// The caller must hold the request lock until putBack has run. The buffer is swapped out, not
// copied, and the server is left idle with a fresh one, so a side request cannot write into the
// bytes of a CAN transfer.
TransferState takeState(CSDOServerPrivate& d)
{
    // Aggregate initialisation follows the declaration order of TransferState; a new transfer
    // field has to be added there, here and in putBack.
    TransferState s{d.mode, d.entry, d.capacity, d.indicatedSize, d.transferred, d.uploadSize,
                    d.multiplexer, d.lastToggle, d.segmentAnswered, d.answered, {}};
    s.buffer.swap(d.buffer);
    d.buffer.assign(CSDOServer::DefaultTransferBufSize, 0);
    d.mode = CSDOServerPrivate::IDLE;
    d.entry = nullptr;
    return s;
}

void putBack(CSDOServerPrivate& d, TransferState& s)
{
    d.mode = s.mode;
    d.entry = s.entry;
    d.capacity = s.capacity;
    d.indicatedSize = s.indicatedSize;
    d.transferred = s.transferred;
    d.uploadSize = s.uploadSize;
    d.multiplexer = s.multiplexer;
    d.lastToggle = s.lastToggle;
    d.segmentAnswered = s.segmentAnswered;
    d.answered = s.answered;
    d.buffer.swap(s.buffer);
}

} // namespace

// Runs the ordinary initiate handlers on a cleared state and then restores the saved one. Whatever
// transfer the request opened is dropped by that, so a value needing further segments cannot be
// continued here.
std::uint32_t CSDOServer::processSideSdo(const CCANMsg& request, CCANMsg& response)
{
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    TransferState saved = takeState(*d);
    response.setID(d->txCanId);
    std::uint32_t abortCode = SDO_ABORT_INVALID_COMMAND;
    // The top three bits select the request: 23h gives 1 (download), 40h gives 2 (upload), and a
    // segment request such as 60h gives 3 and keeps the preset abort code.
    switch (request[0] >> 5) {
    case 1:
        abortCode = handleInitiateDownloadWriteReq(request, response);
        break;
    case 2:
        abortCode = handleInitiateUploadReadReq(request, response);
        break;
    default:
        break;
    }
    putBack(*d, saved);
    return abortCode;
}

// Works on a local transfer and the caller's vector, so no server state needs saving. A refusal
// before the copy leaves value as it was; after the copy it is resized even on an abort, so check
// the code first.
std::uint32_t CSDOServer::readWholeValue(CObjDicIndex key, std::vector<std::uint8_t>& value)
{
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    CLocalObjDicEntry* entry = d->dictionary ? d->dictionary->findObjDicEntry(key) : nullptr;
    if (entry == nullptr)
        return missingEntryAbort(key.index());
    if (!entry->isReadable())
        return SDO_ABORT_WRITE_ONLY;
    if (!entry->isDataPtrValid())
        return SDO_ABORT_UNSUPPORTED_ACCESS;
    std::uint32_t hookAbort = 0;
    // A hook may refuse without setting a code; returning its 0 would look like success.
    if (!notifyObjDicRead(key.index(), key.subIndex(), hookAbort))
        return hookAbort != 0 ? hookAbort : SDO_ABORT_GENERAL;
    const std::uint32_t size = entry->dataSize();
    // The entry gets a buffer of at least 64 bytes to copy into, and the result is cut back
    // afterwards: a 4-byte entry fills 4 of 64 bytes and value ends with 4.
    value.assign(std::max<std::uint32_t>(size, DefaultTransferBufSize), 0);
    CSdoTransferData transfer;
    transfer.entry = entry;
    transfer.dictionary = d->dictionary.get();
    transfer.data = value.data();
    transfer.bufferSize = static_cast<std::uint32_t>(value.size());
    transfer.idle = 0;
    entry->copyDataForTransmission(transfer);
    value.resize(size);
    return transfer.abortCode;
}

std::uint32_t CSDOServer::writeWholeValue(CObjDicIndex key, const std::uint8_t* data, std::uint32_t size)
{
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    CLocalObjDicEntry* entry = d->dictionary ? d->dictionary->findObjDicEntry(key) : nullptr;
    if (entry == nullptr)
        return missingEntryAbort(key.index());
    if (!entry->isWritable())
        return SDO_ABORT_READ_ONLY;
    const SdoDownload::Capacity capacity = SdoDownload::capacityOf(*entry, d->domainLimit);
    // Checked before the hook runs and before the data is copied. For a 4-byte fixed type, 3 bytes
    // are too low and 5 too high.
    if (const std::uint32_t abort = SdoDownload::checkIndicatedSize(*entry, capacity, size); abort != 0)
        return abort;
    std::uint32_t hookAbort = 0;
    if (!notifyObjDicWrite(key.index(), key.subIndex(), hookAbort))
        return hookAbort != 0 ? hookAbort : SDO_ABORT_GENERAL;
    // store may resize and zero-fill its buffer, so it gets a copy and the caller's data stays
    // unchanged.
    std::vector<std::uint8_t> buffer(data, data + size);
    return SdoDownload::store(*entry, *d->dictionary, capacity, buffer, size, true);
}

} // namespace Zub
