// Block download of a local node's SDO server (CiA 301, block size 127,
// with CRC). Segments are taken strictly in sequence; each sub-block is
// acknowledged with the last one taken, from which the client goes on. The
// value is stored only at the end request, once its CRC matches when both
// sides announced one.
#pragma once

#include "parlo/parlo_export.h"

#include <cstdint>
#include <memory>

namespace Zub {

class CCANMsg;
class CSDOServer;
class CSDOServerBlockTransferHandlerPrivate;

enum eBlockTransferState {
    BLOCK_IDLE = 0,
    BLOCK_RECEIVING = 1,
    BLOCK_LAST_SEGMENT_RECEIVED = 2,
};

class PARLO_EXPORT CSDOServerBlockTransferHandler
{
public:
    static constexpr unsigned char BLOCK_SIZE = 127;

    explicit CSDOServerBlockTransferHandler(CSDOServer* server);
    virtual ~CSDOServerBlockTransferHandler();
    CSDOServerBlockTransferHandler(const CSDOServerBlockTransferHandler&) = delete;
    CSDOServerBlockTransferHandler& operator=(const CSDOServerBlockTransferHandler&) = delete;

    // Runs one frame of a block download; the abort code. answered tells
    // whether response holds an answer.
    std::uint32_t handle(const CCANMsg& request, CCANMsg& response, bool& answered);
    eBlockTransferState state() const;
    std::uint32_t multiplexer() const;
    // Back to idle: nothing stored, buffer shrunk.
    void reset();
    // True when a transfer in progress saw no frame for the time-out.
    bool isTimedOut() const;

private:
    std::unique_ptr<CSDOServerBlockTransferHandlerPrivate> d;
};

} // namespace Zub
