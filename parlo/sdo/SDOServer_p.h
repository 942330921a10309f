// Private part of the SDO server, shared with its block handler.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/sdo/SDOServer.h"
#include "parlo/sdo/SDOServerBlockTransferHandler.h"
#include "parlo/sdo/SDOServerDownload_p.h"
#include "zub/AlarmTimer.h"
#include "zub/PollingTimer.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Zub {

// The supervision timer of block downloads. Its destruction waits for an
// alarm under way; the alarm never waits for anything (it only tries the
// request lock), so that wait always ends.
class CSdoBlockTimeoutTimer : public CAlarmTimer
{
public:
    CSdoBlockTimeoutTimer() : CAlarmTimer(100, 0) {}
    ~CSdoBlockTimeoutTimer() override { stopAndWaitForAlarms(); }
};

class CSDOServerPrivate
{
public:
    enum eMode { IDLE, SEGMENTED_DOWNLOAD, SEGMENTED_UPLOAD };

    unsigned int rxCanId = 0;
    unsigned int txCanId = 0;
    CCANMsg response;
    std::unique_ptr<CLocalObjDictionary> dictionary;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(CSDOServer::DefaultTransferBufSize, 0);
    std::uint32_t multiplexer = 0;
    eMode mode = IDLE;
    CLocalObjDicEntry* entry = nullptr;
    SdoDownload::Capacity capacity{0, 0, false};
    // Bytes indicated by the client, 0 when it indicated none.
    std::uint32_t indicatedSize = 0;
    std::uint32_t transferred = 0;
    // Size of the value being uploaded.
    std::uint32_t uploadSize = 0;
    // Toggle bit of the last segment answer; no segment answered yet.
    std::uint8_t lastToggle = 0;
    bool segmentAnswered = false;
    bool answered = true;
    std::uint32_t domainLimit = CSDOServer::DefaultDomainSizeLimit;
    unsigned int blockTimeoutMs = CSDOServer::DefaultBlockTimeoutMs;
    // When the request in hand came in, as the bus that delivered it took
    // it (see frameTime); 0: read the clock.
    std::uint64_t receivedAt = 0;
    // Serialises request processing: the outermost lock of the node.
    std::recursive_mutex requestMutex;
    std::unique_ptr<CSDOServerBlockTransferHandler> blockHandler;
    // Declared last: destroyed first, so no alarm reaches a half-gone server.
    std::unique_ptr<CSdoBlockTimeoutTimer> blockTimer;

    // The time the request in hand came in, for the block time-out: each
    // segment of a block download moves it, and the bus has just read the
    // clock for it. A request not handed on by a bus takes the clock's.
    std::uint64_t frameTime() const { return receivedAt != 0 ? receivedAt : CPollingTimer::getMilliSec(); }
};

} // namespace Zub
