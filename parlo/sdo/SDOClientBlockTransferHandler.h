// SDO block download for one SDO client: sub-blocks of up to 127 segments of
// seven bytes, a confirmation from the server after each sub-block and a CRC
// over all data at the end. A sub-block the server confirms only in part is
// followed by one that starts after the last segment it took; three in a row
// of which it takes nothing end the transfer. Every answer is awaited with
// the client's time-out, never the transfer as a whole. Runs in the caller's
// thread through its client's request/answer exchange. There is no block
// upload on the client side.
#pragma once

#include "parlo/parlo_export.h"

#include <memory>

namespace Zub {

class CRemoteObjDicEntry;
class CSDOClient;
class CSDOClientBlockTransferHandlerPrivate;
class ISdoTransferStatusListener;

class PARLO_EXPORT CSDOClientBlockTransferHandler
{
public:
    CSDOClientBlockTransferHandler(CSDOClient* client, unsigned int requestId);
    virtual ~CSDOClientBlockTransferHandler();
    CSDOClientBlockTransferHandler(const CSDOClientBlockTransferHandler&) = delete;
    CSDOClientBlockTransferHandler& operator=(const CSDOClientBlockTransferHandler&) = delete;

    // One complete block download of the entry; 0 or a negative SDK code.
    virtual int writeObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder, ISdoTransferStatusListener* listener);
    // Callable from any thread; takes effect after the current segment.
    void abortTransfer();
    void setRequestId(unsigned int requestId);

    CSDOClientBlockTransferHandlerPrivate* d_func() { return d.get(); }
    const CSDOClientBlockTransferHandlerPrivate* d_func() const { return d.get(); }

private:
    std::unique_ptr<CSDOClientBlockTransferHandlerPrivate> d;
};

} // namespace Zub
