/*
 * Serves SDO requests on the local object dictionary, one transfer at a time. A frame from the bus
 * enters through processRxMsg, and processRxSdo picks a handler by the top three bits of the
 * command byte, or passes the frame to the block handler. A handler fills the response and returns
 * 0, or returns an abort code that processRxSdo turns into a reset and an abort frame. What a
 * segmented transfer needs between frames lives in the private part, guarded by a recursive mutex.
 * A timer watches block downloads and aborts one whose client has gone quiet.
 */
#include "parlo/sdo/SDOServer.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/objdic/ObjDicSerializer.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/objdic/SdoTransferData.h"
#include "parlo/sdo/SDOServer_p.h"

#include <algorithm>
#include <cstring>

namespace Zub {

namespace {

// Values of byte 0 shifted right by five: 0x2B >> 5 is 1, an initiate download.
constexpr std::uint8_t CS_DOWNLOAD_SEGMENT = 0;
constexpr std::uint8_t CS_INITIATE_DOWNLOAD = 1;
constexpr std::uint8_t CS_INITIATE_UPLOAD = 2;
constexpr std::uint8_t CS_UPLOAD_SEGMENT = 3;
constexpr std::uint8_t CS_ABORT = 4;
constexpr std::uint8_t CS_BLOCK_UPLOAD = 5;
constexpr std::uint8_t CS_BLOCK_DOWNLOAD = 6;

std::uint32_t le32(const CCANMsg& frame, unsigned char first)
{
    return static_cast<std::uint32_t>(frame[first]) | (static_cast<std::uint32_t>(frame[first + 1]) << 8)
        | (static_cast<std::uint32_t>(frame[first + 2]) << 16) | (static_cast<std::uint32_t>(frame[first + 3]) << 24);
}

void putLe32(CCANMsg& frame, unsigned char first, std::uint32_t value)
{
    for (unsigned char i = 0; i < 4; ++i)
        frame[first + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Packs the object's address into one number, index in the upper half and sub-index in the lowest
// byte: bytes 18 10 01 give 0x10180001. The cast comes before the shift by 16, as an index of
// 0x8000 or more would not fit a signed int there.
std::uint32_t multiplexerOf(const CCANMsg& frame)
{
    return (static_cast<std::uint32_t>(frame[1] | (frame[2] << 8)) << 16) | frame[3];
}

// An answer frame on the server's identifier: command byte and multiplexer.
void startAnswer(CCANMsg& response, std::uint8_t command, std::uint32_t multiplexer)
{
    response.setDataLen(8);
    // Cleared first because most handlers write only part of the data bytes, and the response
    // frame is reused from one request to the next.
    response.clearData();
    response[0] = command;
    response[1] = static_cast<unsigned char>((multiplexer >> 16) & 0xFFu);
    response[2] = static_cast<unsigned char>(multiplexer >> 24);
    response[3] = static_cast<unsigned char>(multiplexer & 0xFFu);
}

// The request's bytes, zero beyond its length.
CCANMsg padded(const CCANMsg& request)
{
    CCANMsg frame(request);
    const unsigned char len = std::min<unsigned char>(request.getDataLen(), 8);
    // With these zeros in place the handlers can read all eight bytes without looking at the
    // length of the request.
    for (unsigned char i = len; i < 8; ++i)
        frame[i] = 0;
    return frame;
}

} // namespace

// Node 5 listens on 0x605 and answers on 0x585. Only this constructor makes a dictionary; a server
// built from two identifiers has none, which is why the methods below test for it.
CSDOServer::CSDOServer(unsigned char nodeId)
    : CSDOServer(0x600u + nodeId, 0x580u + nodeId)
{
    d->dictionary = std::make_unique<CLocalObjDictionary>(this);
}

CSDOServer::CSDOServer(unsigned int rxCanId, unsigned int txCanId)
    : CCANListener(rxCanId, CCANListener::SDO)
    , d(std::make_unique<CSDOServerPrivate>())
{
    d->rxCanId = rxCanId;
    d->txCanId = txCanId;
    d->response = CCANMsg(txCanId, 8);
    d->blockHandler = std::make_unique<CSDOServerBlockTransferHandler>(this);
}

CSDOServer::~CSDOServer()
{
    // The timer goes first: its alarm reaches into the server.
    d->blockTimer.reset();
    d->dictionary.reset();
    d->blockHandler.reset();
}

CLocalObjDicEntry* CSDOServer::addObjDicEntry(unsigned short index, unsigned char subIndex, void* data,
                                              std::uint32_t size, eStdDataType type, eEndianHandling endian,
                                              eObjDicEntryAccessType access, eObjDicPdoMapping mapping,
                                              IRemotelyAccessible* owner)
{
    if (!d->dictionary)
        return nullptr;
    return d->dictionary->addObjDicEntry(index, subIndex, data, size, type, endian, access, mapping, owner);
}

CLocalObjDicEntry* CSDOServer::addConstObjDicEntry(unsigned short index, unsigned char subIndex,
                                                   std::uint32_t value, eStdDataType type, eEndianHandling endian,
                                                   eObjDicEntryAccessType access)
{
    if (!d->dictionary)
        return nullptr;
    return d->dictionary->addConstObjDicEntry(index, subIndex, value, type, endian, access);
}

CLocalObjDicEntry* CSDOServer::findObjDicEntry(CObjDicIndex key) const
{
    return d->dictionary ? d->dictionary->findObjDicEntry(key) : nullptr;
}

// Tells a wrong sub-index of a known object from an object that does not exist at all. Without a
// dictionary the answer is the latter.
std::uint32_t CSDOServer::missingEntryAbort(unsigned short index) const
{
    return d->dictionary && d->dictionary->hasObject(index) ? SDO_ABORT_NO_SUB_INDEX : SDO_ABORT_NO_OBJECT;
}

CLocalObjDictionary* CSDOServer::objectDictionary() const
{
    return d->dictionary.get();
}

// The serializer belongs to the server side from this call on: with no dictionary to take it, it
// is deleted at once, so the caller must not use the pointer afterwards.
void CSDOServer::setObjDicSerializer(IObjDicSerializer* serializer)
{
    if (d->dictionary)
        d->dictionary->setObjDicSerializer(serializer);
    else
        delete serializer;
}

void CSDOServer::setDefaultCOBIDs(unsigned char nodeId)
{
    {
        // The identifiers and the prepared response change together under the lock, so no request
        // is answered with a mix of old and new. The listener's own identifier follows after the
        // lock is released.
        std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
        d->rxCanId = 0x600u + nodeId;
        d->txCanId = 0x580u + nodeId;
        d->response.setID(d->txCanId);
    }
    setCanId(d->rxCanId);
}

unsigned int CSDOServer::rxCanId() const
{
    return d->rxCanId;
}

unsigned int CSDOServer::txCanId() const
{
    return d->txCanId;
}

// Read when a download is initiated, where it goes into the stored capacity. A segmented download
// already running keeps the limit it started with.
void CSDOServer::setDomainSizeLimit(std::uint32_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    d->domainLimit = bytes;
}

std::uint32_t CSDOServer::domainSizeLimit() const
{
    return d->domainLimit;
}

void CSDOServer::setBlockTransferTimeout(unsigned int ms)
{
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    d->blockTimeoutMs = ms;
}

unsigned int CSDOServer::blockTransferTimeout() const
{
    return d->blockTimeoutMs;
}

CSDOServerBlockTransferHandler* CSDOServer::blockTransferHandler() const
{
    return d->blockHandler.get();
}

// Accepts every write. A result of false refuses the transfer with the code left in the third
// argument, or with SDO_ABORT_GENERAL if that is still 0.
bool CSDOServer::notifyObjDicWrite(unsigned short, unsigned char, std::uint32_t&)
{
    return true;
}

bool CSDOServer::notifyObjDicRead(unsigned short, unsigned char, std::uint32_t&)
{
    return true;
}

// Without a bus nothing is sent and the result is 0.
int CSDOServer::writeCANMsg(const CCANMsg& frame)
{
    CCANopenBus* bus = getBus();
    return bus != nullptr ? bus->writeMsg(frame) : 0;
}

bool CSDOServer::isSdoAvailable() const
{
    return true;
}

void CSDOServer::processRxMsg(const CCANMsg& frame)
{
    // The mutex has to be recursive: processRxSdo takes it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    if (!isSdoAvailable())
        return;
    // Called by the bus as it hands the frame on: the bus's reception time
    // is this frame's. Only for this request: the serial server's come
    // without one.
    struct CReceivedAt
    {
        CSDOServerPrivate& d;
        // Runs on every way out, and before the mutex is released, since the scope object is
        // declared after the lock.
        ~CReceivedAt() { d.receivedAt = 0; }
    } scope{*d};
    const CCANopenBus* bus = getBus();
    d->receivedAt = bus != nullptr ? bus->lastRxMilliSec() : 0;
    processRxSdo(frame, d->response);
    if (d->answered)
        writeCANMsg(d->response);
}

// A return of 0 from processRxSdo covers both a good answer and a request that gets none, such as
// a client's abort. Callers that send the response themselves need this to tell the two apart.
bool CSDOServer::lastRequestAnswered() const
{
    return d->answered;
}

// Builds the abort in the shared response frame and sends it, but leaves the transfer state alone;
// ending the transfer is up to the caller.
int CSDOServer::sendAbortMsg(unsigned short index, unsigned char subIndex, std::uint32_t abortCode)
{
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    startAnswer(d->response, 0x80, (static_cast<std::uint32_t>(index) << 16) | subIndex);
    putLe32(d->response, 4, abortCode);
    return writeCANMsg(d->response);
}

// Ends both kinds of transfer, segmented and block, without telling the client.
void CSDOServer::discardTransfer()
{
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    resetTransfer();
    d->blockHandler->reset();
}

// Leaves the multiplexer as it is, because processRxSdo resets first and then names the object in
// its abort frame. The block handler has a reset of its own.
void CSDOServer::resetTransfer()
{
    d->mode = CSDOServerPrivate::IDLE;
    d->entry = nullptr;
    d->indicatedSize = 0;
    d->transferred = 0;
    d->uploadSize = 0;
    d->segmentAnswered = false;
    d->lastToggle = 0;
    // Gives back the memory of a large transfer, so that one big domain does not stay allocated
    // while the server is idle.
    if (d->buffer.size() > DefaultTransferBufSize) {
        d->buffer.assign(DefaultTransferBufSize, 0);
        d->buffer.shrink_to_fit();
    }
}

std::uint32_t CSDOServer::processRxSdo(const CCANMsg& received, CCANMsg& response)
{
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    const CCANMsg request = padded(received);
    const std::uint8_t specifier = request[0] >> 5;
    response.setID(d->txCanId);
    // Taken as answered until one of the silent cases below says otherwise.
    d->answered = true;

    std::uint32_t abortCode = 0;
    // A true abort is exactly 0x80, so the comparison lets it through to the switch. Segment 5
    // sent again with the last mark is 0x85, whose top three bits would otherwise read as
    // CS_ABORT.
    if (d->blockHandler->state() == BLOCK_LAST_SEGMENT_RECEIVED && request[0] > 0x80
        && specifier != CS_BLOCK_DOWNLOAD) {
        // A last segment sent again while the end request is awaited: it
        // brings nothing new, and it is no abort.
        d->answered = false;
        return 0;
    }
    // While segments are coming in, byte 0 is a sequence number and no command: segment 1 would
    // look like a plain download segment. The state therefore decides before the specifier does.
    if (specifier == CS_BLOCK_DOWNLOAD || d->blockHandler->state() == BLOCK_RECEIVING) {
        // Bit 0 is clear in a start request such as 0xC6 and set in an end request such as 0xC1.
        // Only a start throws away a segmented transfer.
        if (specifier == CS_BLOCK_DOWNLOAD && (request[0] & 1) == 0)
            resetTransfer();
        // Taken before handle runs, as that call may change the state.
        const bool starting = d->blockHandler->state() == BLOCK_IDLE;
        bool answered = false;
        abortCode = d->blockHandler->handle(request, response, answered);
        // Copied so that the common abort path below names the object of the block transfer.
        d->multiplexer = d->blockHandler->multiplexer();
        if (abortCode != 0) {
            answered = true;
        } else if (d->blockHandler->state() != BLOCK_IDLE) {
            // Made on the first block download: most servers never see one.
            if (!d->blockTimer) {
                d->blockTimer = std::make_unique<CSdoBlockTimeoutTimer>();
                d->blockTimer->setAlarmCallback(cb::Callback0<bool>(this, &CSDOServer::blockTimeoutAlarm));
            }
            // Started with the transfer; each segment only moves the
            // handler's deadline, which every alarm looks at. Restarting the
            // timer per segment would wake its thread once per frame.
            if (starting || !d->blockTimer->isStarted())
                d->blockTimer->start();
        }
        d->answered = answered;
    } else {
        switch (specifier) {
        case CS_DOWNLOAD_SEGMENT:
            abortCode = handleSegDownloadWriteReq(request, response);
            break;
        case CS_INITIATE_DOWNLOAD:
            // A new plain transfer replaces a block download still waiting for its end request.
            d->blockHandler->reset();
            abortCode = handleInitiateDownloadWriteReq(request, response);
            break;
        case CS_INITIATE_UPLOAD:
            d->blockHandler->reset();
            abortCode = handleInitiateUploadReadReq(request, response);
            break;
        case CS_UPLOAD_SEGMENT:
            abortCode = handleSegUploadReadReq(request, response);
            break;
        case CS_ABORT:
            // The client gave up: nothing is stored and nothing answered.
            resetTransfer();
            d->blockHandler->reset();
            d->answered = false;
            return 0;
        case CS_BLOCK_UPLOAD:
            // This server offers no block upload: refused as any unknown
            // command specifier is.
        default:
            // Taken from the refused frame itself; otherwise the abort would name the object of an
            // earlier request.
            d->multiplexer = multiplexerOf(request);
            abortCode = SDO_ABORT_INVALID_COMMAND;
            break;
        }
    }
    // The one place where an abort is built. startAnswer wipes whatever a handler had already put
    // into the response, and for a segment, which carries no index, the multiplexer is the one
    // kept from the initiate request.
    if (abortCode != 0) {
        resetTransfer();
        d->blockHandler->reset();
        startAnswer(response, 0x80, d->multiplexer);
        putLe32(response, 4, abortCode);
        d->answered = true;
    }
    return abortCode;
}

std::uint32_t CSDOServer::handleInitiateDownloadWriteReq(const CCANMsg& request, CCANMsg& response)
{
    // A new initiate request silently replaces a transfer left unfinished.
    resetTransfer();
    d->multiplexer = multiplexerOf(request);
    const auto index = static_cast<unsigned short>(d->multiplexer >> 16);
    const auto subIndex = static_cast<unsigned char>(d->multiplexer & 0xFFu);
    CLocalObjDicEntry* entry = d->dictionary ? d->dictionary->findObjDicEntry(index, subIndex) : nullptr;
    if (entry == nullptr)
        return missingEntryAbort(index);
    if (!entry->isWritable())
        return SDO_ABORT_READ_ONLY;

    const bool expedited = (request[0] & 0x02) != 0;
    const bool sizeIndicated = (request[0] & 0x01) != 0;
    std::uint32_t size = 0;
    if (expedited)
        size = sizeIndicated ? 4u - ((request[0] >> 2) & 0x03u) : 4u;
    else if (sizeIndicated)
        size = le32(request, 4);

    const SdoDownload::Capacity capacity = SdoDownload::capacityOf(*entry, d->domainLimit);
    // A segmented download may come without a size. There is nothing to check yet then, and the
    // limits are applied segment by segment.
    if (sizeIndicated || expedited) {
        if (const std::uint32_t abort = SdoDownload::checkIndicatedSize(*entry, capacity, size); abort != 0) {
            // Without an indicated size an expedited frame carries 4 bytes
            // of which a smaller entry takes what it needs.
            if (sizeIndicated || size < entry->dataSize() || !capacity.fixedSize)
                return abort;
            // A 0x22 frame for a 2-byte entry starts with size 4 and, once the size check has
            // refused that, goes on with 2.
            size = entry->dataSize();
        }
    }

    // Asked only after the entry, its access and the size have passed, and before anything is
    // stored or a segmented transfer is opened, so a refusal leaves nothing to undo.
    std::uint32_t hookAbort = 0;
    if (!notifyObjDicWrite(index, subIndex, hookAbort))
        return hookAbort != 0 ? hookAbort : SDO_ABORT_GENERAL;

    if (expedited) {
        if (!PARLO_CHECK(entry->dataSize() <= 4, "ObjDicEntry->dataSize() <= 4") && capacity.fixedSize)
            return SDO_ABORT_LENGTH_TOO_LOW;
        d->buffer.assign(DefaultTransferBufSize, 0);
        std::uint8_t data[4] = {request[4], request[5], request[6], request[7]};
        CANopen::memcpySwap(d->buffer.data(), data, size, entry->endianHandling());
        const std::uint32_t abort
            = SdoDownload::store(*entry, *d->dictionary, capacity, d->buffer, size, false);
        if (abort != 0)
            return abort;
    } else {
        // Set last, after every check, so that a refused request never leaves a transfer open for
        // segments.
        d->mode = CSDOServerPrivate::SEGMENTED_DOWNLOAD;
        d->entry = entry;
        d->capacity = capacity;
        // 0 stands for a size the client did not name and switches off the two comparisons with it
        // in handleSegDownloadWriteReq.
        d->indicatedSize = size;
        d->buffer.clear();
        d->buffer.reserve(std::max<std::uint32_t>(size, DefaultTransferBufSize));
    }
    startAnswer(response, 0x60, d->multiplexer);
    return 0;
}

std::uint32_t CSDOServer::handleSegDownloadWriteReq(const CCANMsg& request, CCANMsg& response)
{
    if (d->mode != CSDOServerPrivate::SEGMENTED_DOWNLOAD || d->entry == nullptr)
        return SDO_ABORT_GENERAL;
    const std::uint8_t toggle = (request[0] >> 4) & 1u;
    // lastToggle is the bit of the last answer. A segment that shows it again is a repeat, and its
    // bytes would be appended twice.
    if (d->segmentAnswered && toggle == d->lastToggle)
        return SDO_ABORT_TOGGLE_BIT;
    const std::uint8_t responseToggle = d->segmentAnswered ? static_cast<std::uint8_t>(d->lastToggle ^ 1u) : 0;

    const bool last = (request[0] & 1u) != 0;
    // Only the last segment may be short: 0x05 has 2 unused bytes and brings 5. In the others the
    // count bits are ignored and seven bytes taken.
    const std::uint32_t count = last ? 7u - ((request[0] >> 1) & 7u) : 7u;
    // Added in 64 bits, so a total close to the 32-bit limit cannot wrap round and pass the check.
    const std::uint64_t total = static_cast<std::uint64_t>(d->transferred) + count;
    if (total > d->capacity.bytes)
        return d->capacity.tooLargeAbort;
    if (d->indicatedSize != 0 && total > d->indicatedSize)
        return SDO_ABORT_LENGTH_TOO_HIGH;
    for (std::uint32_t i = 0; i < count; ++i)
        d->buffer.push_back(request[static_cast<unsigned char>(1 + i)]);
    d->transferred = static_cast<std::uint32_t>(total);

    if (last) {
        // Too few bytes can only be seen at the end: with 10 announced, 7 and then 3 are accepted,
        // while 7 and then 2 are refused.
        if (d->indicatedSize != 0 && d->transferred < d->indicatedSize)
            return SDO_ABORT_LENGTH_TOO_LOW;
        // The entry is touched here for the first time, with the whole value at hand. A transfer
        // broken off earlier leaves it as it was.
        const std::uint32_t abort
            = SdoDownload::store(*d->entry, *d->dictionary, d->capacity, d->buffer, d->transferred, true);
        if (abort != 0)
            return abort;
        resetTransfer();
    } else {
        d->segmentAnswered = true;
        d->lastToggle = responseToggle;
    }
    startAnswer(response, static_cast<std::uint8_t>(0x20 | (responseToggle << 4)), 0);
    response[1] = response[2] = response[3] = 0;
    return 0;
}

std::uint32_t CSDOServer::handleInitiateUploadReadReq(const CCANMsg& request, CCANMsg& response)
{
    resetTransfer();
    d->multiplexer = multiplexerOf(request);
    const auto index = static_cast<unsigned short>(d->multiplexer >> 16);
    const auto subIndex = static_cast<unsigned char>(d->multiplexer & 0xFFu);
    CLocalObjDicEntry* entry = d->dictionary ? d->dictionary->findObjDicEntry(index, subIndex) : nullptr;
    if (entry == nullptr)
        return missingEntryAbort(index);
    if (!entry->isReadable())
        return SDO_ABORT_WRITE_ONLY;
    std::uint32_t hookAbort = 0;
    if (!notifyObjDicRead(index, subIndex, hookAbort))
        return hookAbort != 0 ? hookAbort : SDO_ABORT_GENERAL;

    // The value is read once, under the dictionary's lock, and the segments
    // are taken from that copy.
    const std::uint32_t size = entry->dataSize();
    d->buffer.assign(std::max<std::uint32_t>(size, DefaultTransferBufSize), 0);
    CSdoTransferData transfer;
    transfer.entry = entry;
    transfer.dictionary = d->dictionary.get();
    transfer.data = d->buffer.data();
    transfer.bufferSize = static_cast<std::uint32_t>(d->buffer.size());
    transfer.idle = size <= 4 ? 1 : 0;
    entry->copyDataForTransmission(transfer);
    if (transfer.abortCode != 0)
        return transfer.abortCode;

    if (size <= 4) {
        // Bits 2 and 3 count the unused bytes: size 1 gives 0x4F, size 2 gives 0x4B, size 4 gives
        // 0x43. Size 0 is set apart because the formula would give 0x53 and spill into bit 4.
        const std::uint8_t command = size == 0 ? 0x43 : static_cast<std::uint8_t>(0x43 + 4 * (4 - size));
        startAnswer(response, command, d->multiplexer);
        std::uint8_t data[4] = {0, 0, 0, 0};
        CANopen::memcpySwap(data, d->buffer.data(), size, entry->endianHandling());
        for (unsigned char i = 0; i < 4; ++i)
            response[4 + i] = data[i];
        return 0;
    }
    // Reached only above four bytes. A value that fitted into the answer opens no transfer, and a
    // segment request after it is refused.
    d->mode = CSDOServerPrivate::SEGMENTED_UPLOAD;
    d->entry = entry;
    d->uploadSize = size;
    startAnswer(response, 0x41, d->multiplexer);
    putLe32(response, 4, size);
    return 0;
}

std::uint32_t CSDOServer::handleSegUploadReadReq(const CCANMsg& request, CCANMsg& response)
{
    if (d->mode != CSDOServerPrivate::SEGMENTED_UPLOAD || d->entry == nullptr)
        return SDO_ABORT_GENERAL;
    const std::uint8_t toggle = (request[0] >> 4) & 1u;
    if (d->segmentAnswered && toggle == d->lastToggle)
        return SDO_ABORT_TOGGLE_BIT;
    if (d->entry->storageType() != OBJDIC_STORAGE_VARIABLE)
        return SDO_ABORT_UNSUPPORTED_ACCESS;
    const std::uint8_t responseToggle = d->segmentAnswered ? static_cast<std::uint8_t>(d->lastToggle ^ 1u) : 0;

    // For 10 bytes the first answer carries 7 with command 0x00. The second carries 3 with the
    // toggle bit, 4 unused bytes and the last mark: 0x10 | 0x08 | 0x01 = 0x19. The subtraction
    // cannot go below zero, since transferred grows by no more than what is left.
    const std::uint32_t count = std::min<std::uint32_t>(7, d->uploadSize - d->transferred);
    const bool last = d->transferred + count >= d->uploadSize;
    startAnswer(response, static_cast<std::uint8_t>((responseToggle << 4) | ((7 - count) << 1) | (last ? 1 : 0)), 0);
    for (std::uint32_t i = 0; i < 7; ++i)
        response[static_cast<unsigned char>(1 + i)] = i < count ? d->buffer[d->transferred + i] : 0;
    d->transferred += count;
    if (last) {
        // Must follow the copy into the response, as it may shrink the buffer the bytes come from.
        resetTransfer();
    } else {
        d->segmentAnswered = true;
        d->lastToggle = responseToggle;
    }
    return 0;
}

bool CSDOServer::blockTimeoutAlarm()
{
    std::unique_lock<std::recursive_mutex> lock(d->requestMutex, std::try_to_lock);
    // Busy with a frame: look again at the next tick rather than wait.
    if (!lock.owns_lock())
        return CAlarmTimer::RUN_TIMER;
    // The transfer ended in the meantime. The next block download starts the timer again from
    // processRxSdo.
    if (d->blockHandler->state() == BLOCK_IDLE)
        return CAlarmTimer::STOP_TIMER;
    if (!isSdoAvailable()) {
        // No abort from a server that may not talk: the transfer just ends.
        d->blockHandler->reset();
        return CAlarmTimer::STOP_TIMER;
    }
    // Segments move the deadline without touching the timer, so an alarm during a live transfer is
    // normal and just waits for the next tick.
    if (!d->blockHandler->isTimedOut())
        return CAlarmTimer::RUN_TIMER;
    abortBlockTransferOnTimeout();
    return CAlarmTimer::STOP_TIMER;
}

// Returns true when there was a block transfer to abort, and false, with nothing sent, when there
// was none.
bool CSDOServer::abortBlockTransferOnTimeout()
{
    std::lock_guard<std::recursive_mutex> lock(d->requestMutex);
    if (d->blockHandler->state() == BLOCK_IDLE)
        return false;
    // Read before the reset, so that the abort still names the object whatever the reset clears.
    const std::uint32_t multiplexer = d->blockHandler->multiplexer();
    d->blockHandler->reset();
    sendAbortMsg(static_cast<unsigned short>(multiplexer >> 16), static_cast<unsigned char>(multiplexer & 0xFFu),
                 SDO_ABORT_TIMEOUT);
    return true;
}

} // namespace Zub
