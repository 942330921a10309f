#include "parlo/sdo/SDOServerBlockTransferHandler.h"

#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/sdo/SDOServer_p.h"
#include "zub/Crc.h"
#include "zub/PollingTimer.h"

#include <algorithm>

namespace Zub {

class CSDOServerBlockTransferHandlerPrivate
{
public:
    CSDOServer* server = nullptr;
    std::vector<std::uint8_t> segments = std::vector<std::uint8_t>(CSDOServer::DefaultTransferBufSize, 0);
    std::uint32_t multiplexer = 0;
    std::uint32_t indicatedSize = 0;
    std::uint32_t received = 0;
    // The sequence number the next segment of the sub-block must carry.
    std::uint8_t expectedSequence = 1;
    // Both sides announced the CRC: the end request's CRC counts.
    bool crcChecked = false;
    eBlockTransferState state = BLOCK_IDLE;
    CLocalObjDicEntry* entry = nullptr;
    SdoDownload::Capacity capacity{0, 0, false};
    CPollingTimer deadline;
};

namespace {

constexpr std::uint32_t BLOCK_CRC_GENERATOR = 0x11021u;

void answer(CCANMsg& response, std::uint8_t command)
{
    response.setDataLen(8);
    response.clearData();
    response[0] = command;
}

} // namespace

CSDOServerBlockTransferHandler::CSDOServerBlockTransferHandler(CSDOServer* server)
    : d(std::make_unique<CSDOServerBlockTransferHandlerPrivate>())
{
    d->server = server;
}

CSDOServerBlockTransferHandler::~CSDOServerBlockTransferHandler() = default;

eBlockTransferState CSDOServerBlockTransferHandler::state() const
{
    return d->state;
}

std::uint32_t CSDOServerBlockTransferHandler::multiplexer() const
{
    return d->multiplexer;
}

bool CSDOServerBlockTransferHandler::isTimedOut() const
{
    return d->state != BLOCK_IDLE && d->deadline.isExpired();
}

void CSDOServerBlockTransferHandler::reset()
{
    d->indicatedSize = 0;
    d->received = 0;
    d->expectedSequence = 1;
    d->crcChecked = false;
    d->state = BLOCK_IDLE;
    d->entry = nullptr;
    if (d->segments.size() > CSDOServer::DefaultTransferBufSize) {
        d->segments.assign(CSDOServer::DefaultTransferBufSize, 0);
        d->segments.shrink_to_fit();
    }
}

std::uint32_t CSDOServerBlockTransferHandler::handle(const CCANMsg& request, CCANMsg& response, bool& answered)
{
    answered = false;
    CSDOServerPrivate& server = *d->server->d;
    d->deadline.setPeriod(server.blockTimeoutMs);
    d->deadline.restartFrom(server.frameTime());

    const std::uint8_t command = request[0];
    if (d->state == BLOCK_RECEIVING) {
        if (command == 0x80) {
            // The client aborts: nothing is stored and nothing answered.
            reset();
            return 0;
        }
        const bool last = (command & 0x80) != 0;
        const std::uint8_t sequence = command & 0x7F;
        // Only the next segment in order is taken: after a lost one the rest
        // of the sub-block is ignored, and a repeated one never counts twice.
        if (sequence == d->expectedSequence) {
            std::uint32_t count = 7;
            if (d->indicatedSize != 0) {
                const std::uint32_t left = d->indicatedSize - d->received;
                if (last)
                    count = left;
                if (count > 7 || count > left) {
                    reset();
                    return SDO_ABORT_CANNOT_STORE;
                }
            } else if (static_cast<std::uint64_t>(d->received) + count
                       > static_cast<std::uint64_t>(d->capacity.bytes) + 7) {
                // Without an indicated size the last segment may carry up to 7
                // filler bytes past what the entry takes; more is refused now.
                reset();
                return d->capacity.tooLargeAbort;
            }
            for (std::uint32_t i = 0; i < count; ++i)
                d->segments.push_back(request[static_cast<unsigned char>(1 + i)]);
            d->received += count;
            ++d->expectedSequence;
            if (last)
                d->state = BLOCK_LAST_SEGMENT_RECEIVED;
        }
        if (last || sequence == BLOCK_SIZE) {
            // The client goes on after the last segment taken in order.
            answer(response, 0xA2);
            response[1] = static_cast<std::uint8_t>(d->expectedSequence - 1);
            response[2] = BLOCK_SIZE;
            answered = true;
            d->expectedSequence = 1;
        }
        return 0;
    }

    if ((command & 0x01) == 0) {
        // Initiate: replaces whatever transfer was in progress.
        reset();
        d->multiplexer = (static_cast<std::uint32_t>(request[1] | (request[2] << 8)) << 16) | request[3];
        const auto index = static_cast<unsigned short>(d->multiplexer >> 16);
        const auto subIndex = static_cast<unsigned char>(d->multiplexer & 0xFFu);
        CLocalObjDicEntry* entry = server.dictionary ? server.dictionary->findObjDicEntry(index, subIndex) : nullptr;
        if (entry == nullptr)
            return d->server->missingEntryAbort(index);
        if (!entry->isWritable())
            return SDO_ABORT_READ_ONLY;
        const SdoDownload::Capacity capacity = SdoDownload::capacityOf(*entry, server.domainLimit);
        const bool sizeIndicated = (command & 0x02) != 0;
        const std::uint32_t size = sizeIndicated
            ? static_cast<std::uint32_t>(request[4] | (request[5] << 8) | (request[6] << 16))
                | (static_cast<std::uint32_t>(request[7]) << 24)
            : 0;
        if (sizeIndicated) {
            if (const std::uint32_t abort = SdoDownload::checkIndicatedSize(*entry, capacity, size); abort != 0)
                return abort;
        }
        std::uint32_t hookAbort = 0;
        if (!d->server->notifyObjDicWrite(index, subIndex, hookAbort))
            return hookAbort != 0 ? hookAbort : SDO_ABORT_GENERAL;
        d->entry = entry;
        d->capacity = capacity;
        d->indicatedSize = size;
        d->crcChecked = (command & 0x04) != 0;
        d->segments.clear();
        d->segments.reserve(std::max<std::uint32_t>(size, CSDOServer::DefaultTransferBufSize));
        d->state = BLOCK_RECEIVING;
        answer(response, 0xA4);
        response[1] = request[1];
        response[2] = request[2];
        response[3] = request[3];
        response[4] = BLOCK_SIZE;
        answered = true;
        return 0;
    }

    // End request.
    if (d->state != BLOCK_LAST_SEGMENT_RECEIVED || (command & 0xE3) != 0xC1)
        return SDO_ABORT_INVALID_COMMAND;
    std::uint32_t size = d->received;
    if (d->indicatedSize == 0) {
        // The end request names the filler bytes of the last segment.
        const std::uint32_t filler = (command >> 2) & 0x07u;
        size = filler <= size ? size - filler : 0;
    }
    // The server always announces its CRC; a client that announced none
    // sends no CRC to compare.
    const std::uint16_t crc = static_cast<std::uint16_t>(request[1] | (request[2] << 8));
    if (d->crcChecked && crc != simpleCRC16(d->segments.data(), static_cast<int>(size), BLOCK_CRC_GENERATOR))
        return SDO_ABORT_CRC_ERROR;
    // Stored only now that the data is known to be what the client sent.
    const std::uint32_t abort
        = SdoDownload::store(*d->entry, *server.dictionary, d->capacity, d->segments, size, true);
    if (abort != 0)
        return abort;
    reset();
    answer(response, 0xA1);
    answered = true;
    return 0;
}

} // namespace Zub
