/*
 * Carries out SDO uploads and downloads as the client side of CiA 301. The public read and write
 * methods take the transfer gate, so one thread at a time owns the exchange, and hand over to the
 * private part, which sends a request and waits for its answer. Answers come in through
 * processRxMsg(), which puts them into a mailbox; the calling thread takes them out and drops
 * those left over from earlier transfers. An asynchronous read splits this into a start and a
 * fetch and keeps the gate reserved in between.
 */
#include "parlo/sdo/SDOClient.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/IdentityObject.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/sdo/SDOClientBlockTransferHandler.h"
#include "parlo/sdo/SDOClient_p.h"
#include "zub/ErrorCodes.h"
#include "zub/PollingTimer.h"
#include "zub/SpinWait.h"

#include <algorithm>
#include <cstring>

namespace Zub {

namespace {

constexpr unsigned int SDO_TX_BASE = 0x600;
constexpr unsigned int SDO_RX_BASE = 0x580;
constexpr unsigned short OBJ_STORE = 0x1010;
constexpr unsigned short OBJ_RESTORE = 0x1011;

// Initiate responses and aborts carry index and sub-index in bytes 1 to 3. Segment answers have
// data there, so an object read from them would be meaningless; isStale() asks this first.
bool namesObject(const CSDOMsg& msg)
{
    const unsigned char cls = CSDOMsg::getCmdClass(msg);
    return cls == CSDOMsg::CMD_CLASS_40 || cls == CSDOMsg::CMD_CLASS_60 || cls == CSDOMsg::CMD_CLASS_80 ||
           msg.isBlockDownloadInitResp();
}

} // namespace

// Gives a positive code that callers negate: abort 06090030h becomes 1046, which a transfer
// returns as -1046. Codes outside the table, such as those a device defines itself, share one
// error.
int convAbortToErrCode(unsigned int abortCode)
{
    struct Entry { unsigned int abort; int code; };
    static const Entry table[] = {
        {0x05030000, 1026}, {0x05040000, 1027}, {0x05040001, 1028}, {0x05040002, 1029},
        {0x05040003, 1030}, {0x05040004, 1031}, {0x05040005, 1032}, {0x06010000, 1033},
        {0x06010001, 1034}, {0x06010002, 1035}, {0x06020000, 1036}, {0x06040041, 1037},
        {0x06040042, 1038}, {0x06040043, 1039}, {0x06040047, 1040}, {0x06060000, 1041},
        {0x06070010, 1042}, {0x06070012, 1043}, {0x06070013, 1044}, {0x06090011, 1045},
        {0x06090030, 1046}, {0x06090031, 1047}, {0x06090032, 1048}, {0x06090036, 1049},
        {0x060A0023, 1050}, {0x08000000, 1051}, {0x08000020, 1052}, {0x08000021, 1053},
        {0x08000022, 1054}, {0x08000023, 1055}, {0x08000024, 1056},
    };
    if (abortCode == 0)
        return 0;
    for (const Entry& e : table)
        if (e.abort == abortCode)
            return e.code;
    return ZUB_ERR_SDO_MANUFACTURER;
}

// --- transfer gate -------------------------------------------------------------

bool CSdoTransferGate::isFreeFor(std::thread::id me) const
{
    // Free for a thread means that neither a running transfer nor a pending asynchronous read
    // belongs to another thread. The owner passes both tests, so it can nest locks and can
    // transfer while its own asynchronous read is pending.
    return (m_depth == 0 || m_owner == me) && (!m_asyncPending || m_asyncOwner == me);
}

void CSdoTransferGate::lock()
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_released.wait(lock, [&] { return isFreeFor(me); });
    m_owner = me;
    ++m_depth;
}

void CSdoTransferGate::unlock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The outermost unlock frees the gate: after two nested locks the depth goes 2, 1, 0 and
    // waiters are woken at 0. A surplus unlock at depth 0 does nothing.
    if (m_depth > 0 && --m_depth == 0) {
        m_owner = std::thread::id();
        m_released.notify_all();
    }
}

void CSdoTransferGate::beginAsync()
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_released.wait(lock, [&] { return isFreeFor(me); });
    // This is a flag and not a count, so one endAsync() ends the reservation however often the
    // owner began it.
    m_asyncPending = true;
    m_asyncOwner = me;
}

void CSdoTransferGate::endAsync()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The owner is not compared, so another thread may end the reservation; a second call finds
    // nothing pending.
    if (m_asyncPending) {
        m_asyncPending = false;
        m_asyncOwner = std::thread::id();
        m_released.notify_all();
    }
}

// --- private part ----------------------------------------------------------------

CSDOClientPrivate::CSDOClientPrivate(CSDOClient* client, unsigned char nodeId, unsigned int timeout)
    : q(client)
    , mailbox(MAILBOX_SIZE)
    , requestId(SDO_TX_BASE + nodeId)
    , timeoutMs(timeout)
{
    mailbox.spinBeforeSleeping(SpinWait::HAND_OFF_SPIN_US);
}

int CSDOClientPrivate::write(const CCANMsg& msg)
{
    CCANopenBus* bus = q->getBus();
    if (bus == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    return bus->writeMsg(msg);
}

int CSDOClientPrivate::writeBurst(const CCANMsg* msgs, unsigned int count, unsigned int& written,
                                  const std::function<bool()>& giveUp)
{
    written = 0;
    CCANopenBus* bus = q->getBus();
    if (bus == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    return bus->writeMsgs(msgs, count, written, giveUp);
}

int CSDOClientPrivate::sendAbort(unsigned short index, unsigned char subIndex, unsigned int code)
{
    CSDOMsg abort(requestId);
    abort.setAbortMsg(index, subIndex, code);
    return write(abort);
}

void CSDOClientPrivate::drain()
{
    CSDOMsg stale;
    // A wait of 0 takes just what is already there, so the loop ends once the mailbox is empty; a
    // frame arriving later is left for isStale() to judge.
    while (mailbox.take(stale, 0)) {
    }
}

bool CSDOClientPrivate::poll(CSDOMsg& msg)
{
    return mailbox.take(msg, 0);
}

// Example: while 6050h sub 0 is being written, a late answer for 6040h sub 1 names another object
// and is dropped. In mid-transfer a segment answer names none and is let through; the transfer
// then checks its type and toggle bit.
bool CSDOClientPrivate::isStale(const CSDOMsg& msg, unsigned short index, unsigned char subIndex,
                                eAnswer expect)
{
    // A frame naming another object is a late answer of an earlier transfer.
    if (namesObject(msg))
        return msg.getIndexOD() != index || msg.getSubIndexOD() != subIndex;
    // The first answer of a transfer always names its object: anything else
    // is left over from the segments of an earlier one.
    return isInitiate(expect);
}

int CSDOClientPrivate::abortedByServer(const CSDOMsg& abort)
{
    PARLO_TRACE_IF(StackDiag::TRACE_SDO, "SDO abort by server - code: %x", abort.getAbortCode());
    return -convAbortToErrCode(abort.getAbortCode());
}

bool CSDOClientPrivate::isInitiate(eAnswer expect)
{
    return expect == eAnswer::UploadInit || expect == eAnswer::DownloadInit || expect == eAnswer::BlockInit;
}

// Sends one request and waits for its answer; 0 means that answer holds a frame that is neither
// stale nor an abort. The caller still has to check that it is of the expected kind.
int CSDOClientPrivate::exchange(const CSDOMsg& request, CSDOMsg& answer, unsigned short index,
                                unsigned char subIndex, eAnswer expect)
{
    // Stale answers go; an abort of this very transfer that came in while
    // the client was busy sending ends it with the server's code.
    const bool midTransfer = !isInitiate(expect);
    CSDOMsg waiting;
    // The mailbox is emptied before sending because an old segment answer names no object and
    // could pass for the reply to the new request.
    while (mailbox.take(waiting, 0)) {
        if (midTransfer && waiting.isAbortMsg() && waiting.getIndexOD() == index &&
            waiting.getSubIndexOD() == subIndex) {
            answer = waiting;
            return abortedByServer(answer);
        }
    }
    const int sent = write(request);
    if (sent != 0)
        return sent;
    // The answer usually follows within a round trip: look for it a little
    // while before sleeping.
    mailbox.expectItem();
    // The wait for the answer starts once the request is queued: time the
    // write spent waiting for room, or the segments of a sub-block before
    // it, are not taken from the answer's time.
    const CPollingTimer deadline(timeoutMs.load());
    for (;;) {
        // The deadline is fixed, so stale frames use up the time instead of extending it: with 500
        // ms and a stale frame after 200 ms, 300 ms are left.
        const unsigned int left = static_cast<unsigned int>(deadline.msecsToExpiration());
        if (left == 0 || !mailbox.take(answer, left)) {
            sendAbort(index, subIndex, SDO_ABORT_TIMEOUT);
            PARLO_TRACE_IF(StackDiag::TRACE_SDO, "SDO Transfer timed out");
            return -ZUB_ERR_SDO_TIMEOUT;
        }
        if (!isStale(answer, index, subIndex, expect))
            break;
    }
    if (answer.isAbortMsg())
        return abortedByServer(answer);
    return 0;
}

// Reads one value into entry. Up to four bytes can come in the initiate response itself; otherwise
// the value is fetched segment by segment until the server marks the last one. A protocol error
// found here sends an abort to the server, while an abort from the server is just reported.
int CSDOClientPrivate::upload(CRemoteObjDicEntry& entry, bool byteOrder, ISdoTransferStatusListener* listener)
{
    const unsigned short index = entry.index();
    const unsigned char sub = entry.subIndex();
    CSDOMsg request(requestId);
    CSDOMsg answer;
    request.setUploadReq(index, sub);
    int result = exchange(request, answer, index, sub, eAnswer::UploadInit);
    if (result != 0) {
        PARLO_TRACE_IF(StackDiag::TRACE_SDO, "ObjDic idx: %x  sub: %x read failed", index, sub);
        return result;
    }
    if (!answer.isUploadResp()) {
        sendAbort(index, sub, SDO_ABORT_CMD_SPECIFIER);
        PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO is no upload response");
        return -ZUB_ERR_SDO_CMD_SPECIFIER;
    }
    entry.initDataStorage();
    if (answer.isExpeditedTransfer()) {
        entry.readFromSDO(answer);
        entry.switchEndianess(byteOrder);
        return 0;
    }
    // Sizes of one upload are 16-bit: refuse what an entry cannot hold
    // rather than let the count wrap.
    const bool sizeIndicated = CSDOMsg::isSizeInidicated(answer);
    const unsigned int indicated = sizeIndicated ? CSDOMsg::getUploadDataSize(answer) : 0;
    if (sizeIndicated && indicated > CRemoteObjDicEntry::MAX_DATA_SIZE) {
        sendAbort(index, sub, SDO_ABORT_OUT_OF_MEMORY);
        return -ZUB_ERR_SDO_OUT_OF_MEMORY;
    }
    // With an indicated size of 10, segments of 7 and 3 bytes fit; a second one of 7 would make 14
    // and ends the transfer. Without an indication the entry's maximum is the bound.
    const unsigned int limit = sizeIndicated ? indicated : CRemoteObjDicEntry::MAX_DATA_SIZE;
    // Each segment answer has the transfer time-out of its own: a transfer
    // of any length goes on while the server keeps answering.
    request.setUploadReqSeg();
    for (;;) {
        result = exchange(request, answer, index, sub, eAnswer::UploadSeg);
        if (result != 0)
            return result;
        if (!answer.isUploadRespSeg()) {
            sendAbort(index, sub, SDO_ABORT_CMD_SPECIFIER);
            PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO is no segmented upload response");
            return -ZUB_ERR_SDO_CMD_SPECIFIER;
        }
        // The server echoes the toggle bit of the request. A differing bit shows a repeated or
        // lost segment, whose data must not be appended.
        if (answer.isToggleBitSet() != request.isToggleBitSet()) {
            sendAbort(index, sub, SDO_ABORT_TOGGLE);
            PARLO_TRACE_IF(StackDiag::TRACE_SDO, "Toggle bit not altered");
            return -ZUB_ERR_SDO_TOGGLE;
        }
        if (entry.getDataSize() + answer.getDataSize() > limit) {
            sendAbort(index, sub, SDO_ABORT_OUT_OF_MEMORY);
            return -ZUB_ERR_SDO_OUT_OF_MEMORY;
        }
        request.toggle();
        entry.readFromSDO(answer);
        if (listener != nullptr)
            listener->notifyTransferStatus(entry.getBufferSize(), entry.getDataSize());
        if (answer.isLastSegment()) {
            // The byte order is changed once the whole value is there, as a value can span several
            // segments.
            entry.switchEndianess(byteOrder);
            return 0;
        }
    }
}

// Writes the entry's value. Up to four bytes travel in the initiate request; a longer value
// follows in segments, each confirmed before the next one goes out.
int CSDOClientPrivate::download(CRemoteObjDicEntry& entry, bool byteOrder, ISdoTransferStatusListener* listener)
{
    // Cleared at the start, so an abort asked for during an earlier transfer does not end this
    // one.
    abortRequested = false;
    const unsigned short index = entry.index();
    const unsigned char sub = entry.subIndex();
    const unsigned int size = entry.getDataSize();
    CSDOMsg request(requestId);
    CSDOMsg answer;
    request.setIndexAndSub(index, sub);
    // Has to come before the data is gathered, because the bytes go into the frames as the entry
    // holds them.
    entry.switchEndianess(byteOrder);
    entry.initDataGathering();
    if (size <= 4) {
        request.setDownloadReq(index, sub, static_cast<unsigned short>(size));
        entry.writeToSDO(request);
        const int result = exchange(request, answer, index, sub, eAnswer::DownloadInit);
        if (result != 0) {
            PARLO_TRACE_IF(StackDiag::TRACE_SDO, "ObjDic idx: %x  sub: %x write failed", index, sub);
            return result;
        }
        if (!answer.isDownloadResp()) {
            sendAbort(index, sub, SDO_ABORT_CMD_SPECIFIER);
            PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO is no download response");
            return -ZUB_ERR_SDO_CMD_SPECIFIER;
        }
        if (listener != nullptr)
            listener->notifyTransferStatus(size, size);
        return 0;
    }
    request.setDownloadReq(index, sub, static_cast<unsigned short>(std::min(size, 0xFFFFu)));
    // The size goes into bytes 4 to 7, low byte first, as CiA 301 lays out the initiate request of
    // a segmented download: 300 gives 2C 01 00 00.
    for (unsigned char i = 0; i < 4; ++i)
        request[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    int result = exchange(request, answer, index, sub, eAnswer::DownloadInit);
    if (result != 0)
        return result;
    if (!answer.isDownloadResp()) {
        sendAbort(index, sub, SDO_ABORT_CMD_SPECIFIER);
        PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO is no download response");
        return -ZUB_ERR_SDO_CMD_SPECIFIER;
    }
    request.setDownloadReqSeg();
    for (;;) {
        // Fills the segment and returns the bytes still to come: a 10-byte value goes out as 7 and
        // then 3 bytes, so remaining is 3 and then 0.
        const unsigned int remaining = entry.writeToSDO(request);
        if (remaining == 0) {
            CSdoTimeoutScope lastSegment(timeoutMs, LAST_SEGMENT_TIMEOUT);
            result = exchange(request, answer, index, sub, eAnswer::DownloadSeg);
        } else {
            result = exchange(request, answer, index, sub, eAnswer::DownloadSeg);
        }
        if (result != 0)
            return result;
        // Looked at after the answer to a segment has come, so an abort request takes effect with
        // a delay of up to one answer time.
        if (abortRequested) {
            sendAbort(index, sub, SDO_ABORT_GENERAL);
            PARLO_TRACE_IF(StackDiag::TRACE_SDO, "SDO block transfer aborted due to abort request.");
            return -ZUB_ERR_SDO_ABORTED;
        }
        if (!answer.isDownloadRespSeg()) {
            sendAbort(index, sub, SDO_ABORT_CMD_SPECIFIER);
            PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO is no segmented download response");
            return -ZUB_ERR_SDO_CMD_SPECIFIER;
        }
        if (answer.isToggleBitSet() != request.isToggleBitSet()) {
            sendAbort(index, sub, SDO_ABORT_TOGGLE);
            PARLO_TRACE_IF(StackDiag::TRACE_SDO, "Toggle bit not altered");
            return -ZUB_ERR_SDO_TOGGLE;
        }
        request.toggle();
        if (listener != nullptr)
            listener->notifyTransferStatus(size, size - remaining);
        if (remaining == 0)
            return 0;
        // The next segment starts clean: c and n are set by writeToSDO.
        request[0] = static_cast<unsigned char>(request[0] & 0x10);
    }
}

// --- public face -------------------------------------------------------------------

CSDOClient::CSDOClient(unsigned char nodeId, unsigned int transferTimeoutMs)
    : CCANListener(SDO_RX_BASE + nodeId, CCANListener::eListenerTypes(0))
    , d(new CSDOClientPrivate(this, nodeId, transferTimeoutMs))
{
    d->block.reset(new CSDOClientBlockTransferHandler(this, d->requestId));
}

CSDOClient::~CSDOClient()
{
    // Owners take their clients off the bus first; one left filed is taken
    // off here, so "CAN Dispatch" never enters a deleted client.
    CCANopenBus* bus = getBus();
    // Removed just when the bus still files this client under its id, so another listener that has
    // taken the id keeps its place.
    if (bus != nullptr && bus->listener(getCanId()) == this)
        bus->removeListener(*this);
}

void CSDOClient::processRxMsg(const CCANMsg& msg)
{
    CSDOMsg frame(msg);
    // A full mailbox holds only stale answers: make room by dropping the oldest.
    while (!d->mailbox.store(frame, 0)) {
        // Store and take both use a wait of 0, so the thread that delivers the frames is not held
        // up by a slow reader.
        CSDOMsg oldest;
        d->mailbox.take(oldest, 0);
    }
}

void CSDOClient::setBus(CCANopenBus* bus)
{
    CCANListener::setBus(bus);
}

int CSDOClient::readObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                bool byteOrder, ISdoTransferStatusListener* listener)
{
    // A null buffer of size 0 is let through: it cannot receive anything, and a non-empty value
    // then ends with the length error below.
    if (data == nullptr && size > 0)
        return -ZUB_ERR_EINVAL;
    CRemoteObjDicEntry entry(data, size, index, subIndex);
    const int result = readObjDicEntry(entry, byteOrder, listener);
    if (result != 0)
        return result;
    // The entry moved to a buffer of its own when the answer outgrew the
    // caller's: hand over what fits and say the value was longer.
    if (entry.usesDynamicBuffer() && size > 0)
        std::memcpy(data, entry.dataBuffer(), std::min<unsigned int>(size, entry.getDataSize()));
    // Example: a 4-byte value read into 2 bytes fills both bytes and returns the length error, so
    // the data is there but cut off.
    if (entry.getDataSize() > size)
        return -ZUB_ERR_SDO_LENGTH_HIGH;
    return 0;
}

int CSDOClient::readObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                bool byteOrder)
{
    return readObjDicEntry(data, size, index, subIndex, byteOrder, nullptr);
}

int CSDOClient::readObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder, ISdoTransferStatusListener* listener)
{
    // Tested before the gate, so a client without a bus fails at once and does not wait for
    // another thread's transfer.
    if (getBus() == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    CSdoGateLock lock(d->gate);
    return d->upload(entry, byteOrder, listener);
}

int CSDOClient::readObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder)
{
    return readObjDicEntry(entry, byteOrder, nullptr);
}

int CSDOClient::accessObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                  bool byteOrder, eDataAccessType access)
{
    if (access == DATA_ACCESS_WRITE)
        return writeObjDicEntry(data, size, index, subIndex, byteOrder);
    return readObjDicEntry(data, size, index, subIndex, byteOrder);
}

int CSDOClient::writeObjDicEntry(const void* data, unsigned short size, unsigned short index,
                                 unsigned char subIndex, bool byteOrder, ISdoTransferStatusListener* listener)
{
    // Nothing to write, or nothing to write from: CiA 301 has no 0-byte download.
    if (size == 0 || data == nullptr)
        return -ZUB_ERR_EINVAL;
    CRemoteObjDicEntry entry(data, size, index, subIndex);
    return writeObjDicEntry(entry, byteOrder, listener);
}

int CSDOClient::writeObjDicEntry(const void* data, unsigned short size, unsigned short index,
                                 unsigned char subIndex, bool byteOrder)
{
    return writeObjDicEntry(data, size, index, subIndex, byteOrder, nullptr);
}

int CSDOClient::writeObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder, ISdoTransferStatusListener* listener)
{
    if (entry.getDataSize() == 0 || entry.dataBuffer() == nullptr)
        return -ZUB_ERR_EINVAL;
    if (getBus() == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    CSdoGateLock lock(d->gate);
    return d->download(entry, byteOrder, listener);
}

int CSDOClient::writeObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder)
{
    return writeObjDicEntry(entry, byteOrder, nullptr);
}

int CSDOClient::blockWriteObjDicEntry(const void* data, unsigned short size, unsigned short index,
                                      unsigned char subIndex, bool byteOrder,
                                      ISdoTransferStatusListener* listener)
{
    if (data == nullptr && size > 0)
        return -ZUB_ERR_EINVAL;
    CRemoteObjDicEntry entry(data, size, index, subIndex);
    return blockWriteObjDicEntry(entry, byteOrder, listener);
}

int CSDOClient::blockWriteObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder,
                                      ISdoTransferStatusListener* listener)
{
    if (getBus() == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    CSdoGateLock lock(d->gate);
    return d->block->writeObjDicEntry(entry, byteOrder, listener);
}

void CSDOClient::requestSDOTransferAbort()
{
    // Takes no gate, since the transfer to be stopped holds it. Block and ordinary downloads are
    // both told because the running kind is not known here; upload() does not look at the flag.
    d->block->abortTransfer();
    d->abortRequested = true;
}

int CSDOClient::readIdentity(CIdentityObject& identity)
{
    return identity.readFromSDOClient(*this);
}

void CSDOClient::setDefaultCOBIDs(unsigned char nodeId)
{
    setCanId(SDO_RX_BASE + nodeId);
    d->requestId = SDO_TX_BASE + nodeId;
    // The block handler is given the request id separately, so it has to be told of each change;
    // otherwise block transfers would go on using the old one. Node 5 gives requests on 605h and
    // answers on 585h.
    d->block->setRequestId(d->requestId);
}

void CSDOClient::setCobidClient(unsigned int id)
{
    (void)PARLO_CHECK(id <= 0x7FF, "ClientCobid <= 0x7FF");
    d->requestId = id;
    d->block->setRequestId(id);
}

void CSDOClient::setCobidServer(unsigned int id)
{
    (void)PARLO_CHECK(id <= 0x7FF, "ServerCobid <= 0x7FF");
    setCanId(id);
}

unsigned int CSDOClient::getCobidClient() const { return d->requestId; }
void CSDOClient::setSdoTransferTimeout(unsigned int ms) { d->timeoutMs = ms; }
unsigned int CSDOClient::getSdoTransferTimeout() const { return d->timeoutMs; }

void CSDOClient::setSdoTransferTimeoutDefault()
{
    if (CCANopenBus* bus = getBus())
        d->timeoutMs = bus->sdoTransferTimeout(SDO_TIMEOUT_DEFAULT);
}

void CSDOClient::setSdoTransferTimeoutPreop()
{
    if (CCANopenBus* bus = getBus())
        d->timeoutMs = bus->sdoTransferTimeout(SDO_TIMEOUT_PREOP);
}

int CSDOClient::startAsyncObjDicRead(CRemoteObjDicEntry& entry)
{
    // From here the gate is reserved for this thread until getAsyncReadResponse() or
    // abortAsyncTransfer() gives it back; a caller that does neither keeps other threads'
    // transfers waiting.
    d->gate.beginAsync();
    // An old answer for the same object would otherwise pass isStale() and be returned as the new
    // value.
    d->drain();
    CSDOMsg request(d->requestId);
    request.setUploadReq(entry.index(), entry.subIndex());
    const int result = d->write(request);
    if (result < 0) {
        d->gate.endAsync();
        PARLO_REPORT_ERROR("Return code ", result);
    }
    return result;
}

int CSDOClient::getAsyncReadResponse(CRemoteObjDicEntry& entry, unsigned int timeoutMs, bool byteOrder)
{
    // Ends the reservation on each way out, the time-out included; after this call a new read must
    // be started before another fetch.
    struct CEndAsync {
        CSdoTransferGate& gate;
        ~CEndAsync() { gate.endAsync(); }
    } endAsync{d->gate};
    const unsigned short index = entry.index();
    const unsigned char sub = entry.subIndex();
    const CPollingTimer deadline(timeoutMs);
    CSDOMsg answer;
    for (;;) {
        if (!d->mailbox.take(answer, static_cast<unsigned int>(deadline.msecsToExpiration())))
            return -ZUB_ERR_OP_TIMEOUT;
        if (!CSDOClientPrivate::isStale(answer, index, sub, CSDOClientPrivate::eAnswer::UploadInit))
            break;
    }
    if (answer.isAbortMsg())
        return CSDOClientPrivate::abortedByServer(answer);
    if (answer.isExpUploadResp()) {
        entry.initDataStorage();
        entry.readFromSDO(answer);
        entry.switchEndianess(byteOrder);
        return 0;
    }
    // An upload response that is not expedited announces a segmented transfer, which this path
    // does not fetch: asynchronous reads are limited to values of up to four bytes.
    if (answer.isUploadResp())
        return -ZUB_ERR_OP_NOT_SUPPORTED;
    d->sendAbort(index, sub, SDO_ABORT_CMD_SPECIFIER);
    PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO is no upload response");
    return -ZUB_ERR_SDO_CMD_SPECIFIER;
}

int CSDOClient::abortAsyncTransfer(CRemoteObjDicEntry& entry)
{
    // The abort goes out while the reservation still holds, so no other thread's transfer can get
    // in between.
    const int result = d->sendAbort(entry.index(), entry.subIndex(), SDO_ABORT_GENERAL);
    d->gate.endAsync();
    return result;
}

int CSDOClient::storeParamPersistent(unsigned char subIndex)
{
    // CiA 301 requires this signature at 1010h, so that a stray write does not store anything. At
    // four bytes it fits one expedited download.
    static const char save[4] = {'s', 'a', 'v', 'e'};
    CSdoTimeoutScope scope(d->timeoutMs, CSDOClientPrivate::STORE_RESTORE_TIMEOUT);
    CRemoteObjDicEntry entry(save, 4, OBJ_STORE, subIndex);
    return writeObjDicEntry(entry, false);
}

int CSDOClient::restoreDefaultParam(unsigned char subIndex)
{
    // By CiA 301 the restored defaults take effect after the next reset or power cycle, not with
    // this write.
    static const char load[4] = {'l', 'o', 'a', 'd'};
    CSdoTimeoutScope scope(d->timeoutMs, CSDOClientPrivate::STORE_RESTORE_TIMEOUT);
    CRemoteObjDicEntry entry(load, 4, OBJ_RESTORE, subIndex);
    return writeObjDicEntry(entry, false);
}

// Lets a caller keep several transfers together: the reads and writes in between lock the same
// gate again on that thread and just raise the depth. Each lock needs its own unlock before other
// threads get in.
void CSDOClient::lockTransfers() { d->gate.lock(); }
void CSDOClient::unlockTransfers() { d->gate.unlock(); }

} // namespace Zub
