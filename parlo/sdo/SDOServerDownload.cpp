/*
 * Works out how many bytes an entry may take and applies a received value to it. The limit from
 * capacityOf is used first to test an announced size, then by store to test the final count before
 * the entry gets the bytes. Nothing is kept between calls, so the caller carries the Capacity from
 * one step to the next.
 */
#include "parlo/sdo/SDOServerDownload_p.h"

#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/objdic/SdoTransferData.h"

namespace Zub {
namespace SdoDownload {

Capacity capacityOf(const CLocalObjDicEntry& entry, std::uint32_t domainLimit)
{
    const long typeSize = sizeOfCANopenType(entry.canopenDataType());
    if (typeSize >= 0)
        return Capacity{entry.dataSize(), SDO_ABORT_LENGTH_TOO_HIGH, true};
    if (entry.isDataPtrValid())
        return Capacity{entry.dataSize(), SDO_ABORT_LENGTH_TOO_HIGH, false};
    // An entry without a buffer (its owner takes the bytes): only the limit.
    return Capacity{domainLimit, SDO_ABORT_OUT_OF_MEMORY, false};
}

std::uint32_t checkIndicatedSize(const CLocalObjDicEntry& entry, const Capacity& capacity, std::uint32_t size)
{
    if (size > capacity.bytes)
        return capacity.tooLargeAbort;
    if (capacity.fixedSize && size < entry.dataSize())
        return SDO_ABORT_LENGTH_TOO_LOW;
    return 0;
}

std::uint32_t store(CLocalObjDicEntry& entry, CLocalObjDictionary& dictionary, const Capacity& capacity,
                    std::vector<std::uint8_t>& buffer, std::uint32_t received, bool segmented)
{
    // A block download without an indicated size may collect up to 7 bytes past the capacity, so
    // the count is settled only here. With a capacity of 10, two segments give 14 bytes: 4 named
    // as filler leave 10, which fit, while no filler is refused.
    if (received > capacity.bytes)
        return capacity.tooLargeAbort;
    if (capacity.fixedSize && received < entry.dataSize())
        return SDO_ABORT_LENGTH_TOO_LOW;
    // A short string or domain is zero-filled, never left with stale bytes.
    const std::uint32_t size = received > entry.dataSize() ? received : entry.dataSize();
    buffer.resize(size);
    std::fill(buffer.begin() + received, buffer.end(), 0);

    CSdoTransferData transfer;
    transfer.entry = &entry;
    transfer.dictionary = &dictionary;
    transfer.data = buffer.data();
    transfer.bufferSize = size;
    transfer.transferredBytes = segmented ? received : 0;
    transfer.idle = 0;
    entry.storeReceivedData(transfer);
    return transfer.abortCode;
}

} // namespace SdoDownload
} // namespace Zub
