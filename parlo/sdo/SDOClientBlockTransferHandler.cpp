#include "parlo/sdo/SDOClientBlockTransferHandler.h"

#include "parlo/common/StackDiag.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/sdo/SDOClient_p.h"
#include "zub/Crc.h"
#include "zub/ErrorCodes.h"

#include <atomic>

namespace Zub {

class CSDOClientBlockTransferHandlerPrivate
{
public:
    static constexpr unsigned char MAX_BLOCK_SIZE = 127;
    // Sub-blocks in a row of which the server takes nothing before the
    // transfer is given up.
    static constexpr unsigned int MAX_SUB_BLOCKS_WITHOUT_PROGRESS = 3;

    CSDOClientBlockTransferHandlerPrivate(CSDOClientBlockTransferHandler* handler, CSDOClient* client,
                                          unsigned int requestId)
        : q(handler), client(client), request(requestId)
    {
    }

    CSDOClientPrivate& cd() { return *client->d; }
    int fail(int result)
    {
        PARLO_REPORT_ERROR("Return code ", result);
        return result;
    }
    // A block size the server may choose: 1 to 127 segments.
    int takeBlockSize(unsigned char size, unsigned short index, unsigned char sub);
    int sendSubBlock(CRemoteObjDicEntry& entry);
    // Fills the request with the next segment, sequence number seq.
    void nextSegment(CRemoteObjDicEntry& entry, unsigned int seq);
    int abortOnRequest(unsigned short index, unsigned char sub);
    // Checks the sub-block response's acknowledged sequence number against
    // the count sent and rewinds to the first segment the server did not take.
    int takeAcknowledgement(CRemoteObjDicEntry& entry, unsigned int start, unsigned int count);

    CSDOClientBlockTransferHandler* q;
    CSDOClient* client;
    std::atomic<unsigned char> blockSize{MAX_BLOCK_SIZE};
    CSDOMsg answer;
    CSDOMsg request;
    std::atomic<unsigned int> remaining{0};
    unsigned int total = 0;
    ISdoTransferStatusListener* listener = nullptr;
    unsigned char lastSegmentBytes = 0;
    std::atomic<bool> abortRequested{false};
    unsigned int subBlocksWithoutProgress = 0;
};

int CSDOClientBlockTransferHandlerPrivate::takeBlockSize(unsigned char size, unsigned short index,
                                                         unsigned char sub)
{
    // 0 would leave nothing to send and never end; above 127 is no block size.
    if (size == 0 || size > MAX_BLOCK_SIZE) {
        cd().sendAbort(index, sub, SDO_ABORT_BLOCK_SIZE);
        return fail(-ZUB_ERR_SDO_BLOCK_SIZE);
    }
    blockSize = size;
    return 0;
}

int CSDOClientBlockTransferHandlerPrivate::sendSubBlock(CRemoteObjDicEntry& entry)
{
    const unsigned short index = entry.index();
    const unsigned char sub = entry.subIndex();
    const unsigned int start = total - remaining;
    const unsigned int segmentsNeeded = (remaining + 6) / 7;
    const unsigned int count = std::min<unsigned int>(blockSize, segmentsNeeded);
    // The segments before the sub-block's last go to the bus in one burst:
    // one hand-over instead of one per segment, in the same order. Each is
    // reported to the listener and followed by a look at the abort flag as
    // it is added, so an abort still comes after at most one more segment.
    CCANMsg burst[MAX_BLOCK_SIZE];
    unsigned int built = 0;
    for (unsigned int seq = 1; seq < count; ++seq) {
        nextSegment(entry, seq);
        burst[built++] = request;
        if (listener != nullptr)
            listener->notifyTransferStatus(total, total - remaining);
        if (abortRequested)
            break;
    }
    // Each segment built counts as sent before the abort flag is looked at
    // after it: an abort seen while building still lets them all go out.
    // One that comes later only cuts a wait for room on the bus.
    const bool abortSeen = abortRequested;
    unsigned int written = 0;
    const int sent = cd().writeBurst(burst, built, written, [this, abortSeen] { return !abortSeen && abortRequested; });
    if (sent != 0)
        return fail(sent);
    // A server may abort inside a sub-block; it does not wait for its end.
    CSDOMsg early;
    while (cd().poll(early)) {
        if (early.isAbortMsg() && early.getIndexOD() == index && early.getSubIndexOD() == sub)
            return fail(CSDOClientPrivate::abortedByServer(early));
    }
    if (abortRequested || written < built)
        return abortOnRequest(index, sub);

    // The last segment of the sub-block asks for the server's answer.
    nextSegment(entry, count);
    int result;
    if (remaining == 0) {
        CSdoTimeoutScope last(cd().timeoutMs, CSDOClientPrivate::LAST_SEGMENT_TIMEOUT);
        result = cd().exchange(request, answer, index, sub, CSDOClientPrivate::eAnswer::BlockSub);
    } else {
        result = cd().exchange(request, answer, index, sub, CSDOClientPrivate::eAnswer::BlockSub);
    }
    if (result != 0)
        return fail(result);
    if (!answer.isBlockDownloadSubBlockResp()) {
        cd().sendAbort(index, sub, SDO_ABORT_CMD_SPECIFIER);
        PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO is no sub-block response");
        return fail(-ZUB_ERR_SDO_CMD_SPECIFIER);
    }
    const int acknowledged = takeAcknowledgement(entry, start, count);
    if (acknowledged != 0)
        return acknowledged;
    const int sized = takeBlockSize(answer[2], index, sub);
    if (sized != 0)
        return sized;
    if (listener != nullptr)
        listener->notifyTransferStatus(total, total - remaining);
    if (abortRequested)
        return abortOnRequest(index, sub);
    return 0;
}

void CSDOClientBlockTransferHandlerPrivate::nextSegment(CRemoteObjDicEntry& entry, unsigned int seq)
{
    lastSegmentBytes = static_cast<unsigned char>(remaining & 0xFF);
    if (lastSegmentBytes > 7 || remaining > 7)
        lastSegmentBytes = 7;
    remaining = entry.writeToBlockTransferSDO(request);
    request[0] = static_cast<unsigned char>((remaining == 0 ? 0x80 : 0x00) | seq);
}

int CSDOClientBlockTransferHandlerPrivate::abortOnRequest(unsigned short index, unsigned char sub)
{
    cd().sendAbort(index, sub, SDO_ABORT_GENERAL);
    PARLO_TRACE_IF(StackDiag::TRACE_SDO, "SDO block transfer aborted due to abort request.");
    return fail(-ZUB_ERR_SDO_ABORTED);
}

int CSDOClientBlockTransferHandlerPrivate::takeAcknowledgement(CRemoteObjDicEntry& entry, unsigned int start,
                                                               unsigned int count)
{
    const unsigned int acknowledged = answer[1];
    if (acknowledged > count) {
        cd().sendAbort(entry.index(), entry.subIndex(), SDO_ABORT_SEQ_NUMBER);
        PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO contains wrong acknowledge sequence");
        return fail(-ZUB_ERR_SDO_CMD_SPECIFIER);
    }
    if (acknowledged == count) {
        subBlocksWithoutProgress = 0;
        return 0;
    }
    // The server lost a segment: the next sub-block starts with the one
    // after the last it took, as often as the server takes at least one.
    subBlocksWithoutProgress = acknowledged == 0 ? subBlocksWithoutProgress + 1 : 0;
    if (subBlocksWithoutProgress >= MAX_SUB_BLOCKS_WITHOUT_PROGRESS) {
        cd().sendAbort(entry.index(), entry.subIndex(), SDO_ABORT_SEQ_NUMBER);
        PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO contains wrong acknowledge sequence");
        return fail(-ZUB_ERR_SDO_CMD_SPECIFIER);
    }
    const unsigned int resumeAt = std::min(total, start + 7 * acknowledged);
    entry.restartDataGatheringAt(resumeAt);
    remaining = total - resumeAt;
    return 0;
}

CSDOClientBlockTransferHandler::CSDOClientBlockTransferHandler(CSDOClient* client, unsigned int requestId)
    : d(new CSDOClientBlockTransferHandlerPrivate(this, client, requestId))
{
}

CSDOClientBlockTransferHandler::~CSDOClientBlockTransferHandler() = default;

void CSDOClientBlockTransferHandler::abortTransfer()
{
    d->abortRequested = true;
}

void CSDOClientBlockTransferHandler::setRequestId(unsigned int requestId)
{
    d->request.setID(requestId);
}

int CSDOClientBlockTransferHandler::writeObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder,
                                                     ISdoTransferStatusListener* listener)
{
    d->listener = listener;
    d->abortRequested = false;
    d->subBlocksWithoutProgress = 0;
    const unsigned short index = entry.index();
    const unsigned char sub = entry.subIndex();
    d->request.setIndexAndSub(index, sub);
    entry.switchEndianess(byteOrder);
    entry.initDataGathering();
    d->remaining = entry.getDataSize();
    d->total = entry.getDataSize();
    d->request.setBlockDownloadInitiate(index, sub, d->total);
    int result = d->cd().exchange(d->request, d->answer, index, sub, CSDOClientPrivate::eAnswer::BlockInit);
    if (result != 0) {
        if (result == -ZUB_ERR_SDO_CMD_SPECIFIER)
            PARLO_TRACE_IF(StackDiag::TRACE_SDO, "Block transfer not supported by SDO server");
        return d->fail(result);
    }
    if (!d->answer.isBlockDownloadInitResp()) {
        d->cd().sendAbort(index, sub, SDO_ABORT_CMD_SPECIFIER);
        PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO is no download response");
        return d->fail(-ZUB_ERR_SDO_CMD_SPECIFIER);
    }
    result = d->takeBlockSize(CSDOMsg::getBlockDownloadBlockSize(d->answer), index, sub);
    if (result != 0)
        return result;
    while (d->remaining > 0) {
        result = d->sendSubBlock(entry);
        if (result != 0)
            return result;
    }
    const unsigned short crc = simpleCRC16(reinterpret_cast<const uint8_t*>(entry.dataBuffer()),
                                           static_cast<int>(d->total), 0x11021);
    d->request.setBlockDownloadEnd(d->lastSegmentBytes, crc);
    for (unsigned char i = 3; i < 8; ++i)
        d->request[i] = 0;
    {
        CSdoTimeoutScope last(d->cd().timeoutMs, CSDOClientPrivate::LAST_SEGMENT_TIMEOUT);
        result = d->cd().exchange(d->request, d->answer, index, sub, CSDOClientPrivate::eAnswer::BlockEnd);
    }
    if (result != 0)
        return d->fail(result);
    if (!d->answer.isBlockDownloadEndResp()) {
        d->cd().sendAbort(index, sub, SDO_ABORT_CMD_SPECIFIER);
        PARLO_TRACE_IF(StackDiag::TRACE_SDO, "RX SDO is no end block download response");
        return d->fail(-ZUB_ERR_SDO_CMD_SPECIFIER);
    }
    return 0;
}

} // namespace Zub
