// SDO client of one remote node: expedited and segmented upload and download,
// block download, an asynchronous upload for fast scans, abort requests and
// the store and restore commands. Every transfer blocks its caller until the
// answer that "CAN Dispatch" hands to processRxMsg arrives or the time-out
// passes; results are 0 or a negative SDK code, never exceptions.
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/parlo_export.h"

#include <memory>

namespace Zub {

class CCANopenBus;
class CIdentityObject;
class CRemoteObjDicEntry;
class CSDOClientBlockTransferHandler;
class CSDOClientPrivate;
class CSDOMsg;

// Read or write, for accessObjDicEntry.
enum eDataAccessType { DATA_ACCESS_READ = 0, DATA_ACCESS_WRITE = 1 };

// Progress of long transfers. Never owned, never deleted through this type.
class PARLO_EXPORT ISdoTransferStatusListener
{
public:
    virtual void notifyTransferStatus(unsigned int total, unsigned int done) = 0;

protected:
    ~ISdoTransferStatusListener() = default;
};

// The positive SDK code of a CiA 301 abort code; 1279 for codes not known.
PARLO_EXPORT int convAbortToErrCode(unsigned int abortCode);

class PARLO_EXPORT CSDOClient : public CCANListener
{
public:
    static constexpr unsigned int TRANSFER_TIMEOUT_DEFAULT = 200;

    CSDOClient(unsigned char nodeId, unsigned int transferTimeoutMs);
    ~CSDOClient() override;
    CSDOClient(const CSDOClient&) = delete;
    CSDOClient& operator=(const CSDOClient&) = delete;

    void processRxMsg(const CCANMsg& msg) override;
    void setBus(CCANopenBus* bus) override;

    virtual int readObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                bool byteOrder, ISdoTransferStatusListener* listener);
    virtual int readObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                bool byteOrder);
    virtual int readObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder, ISdoTransferStatusListener* listener);
    virtual int readObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder);
    virtual int accessObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                  bool byteOrder, eDataAccessType access);
    virtual int writeObjDicEntry(const void* data, unsigned short size, unsigned short index,
                                 unsigned char subIndex, bool byteOrder, ISdoTransferStatusListener* listener);
    virtual int writeObjDicEntry(const void* data, unsigned short size, unsigned short index,
                                 unsigned char subIndex, bool byteOrder);
    virtual int writeObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder, ISdoTransferStatusListener* listener);
    virtual int writeObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder);
    virtual int blockWriteObjDicEntry(const void* data, unsigned short size, unsigned short index,
                                      unsigned char subIndex, bool byteOrder,
                                      ISdoTransferStatusListener* listener);
    virtual int blockWriteObjDicEntry(CRemoteObjDicEntry& entry, bool byteOrder,
                                      ISdoTransferStatusListener* listener);
    virtual void requestSDOTransferAbort();
    virtual int readIdentity(CIdentityObject& identity);

    void setDefaultCOBIDs(unsigned char nodeId);
    void setCobidClient(unsigned int id);
    void setCobidServer(unsigned int id);
    unsigned int getCobidClient() const;
    void setSdoTransferTimeout(unsigned int ms);
    unsigned int getSdoTransferTimeout() const;
    void setSdoTransferTimeoutDefault();
    void setSdoTransferTimeoutPreop();

    // Sends an initiate upload request and returns at once. The client stays
    // busy for other transfers until getAsyncReadResponse or
    // abortAsyncTransfer ends the read.
    int startAsyncObjDicRead(CRemoteObjDicEntry& entry);
    int getAsyncReadResponse(CRemoteObjDicEntry& entry, unsigned int timeoutMs, bool byteOrder);
    int abortAsyncTransfer(CRemoteObjDicEntry& entry);

    int storeParamPersistent(unsigned char subIndex);
    int restoreDefaultParam(unsigned char subIndex);

    // Holds off this client's transfers (and waits for a running one), for
    // callers that take over its answer identifier for a while.
    void lockTransfers();
    void unlockTransfers();

private:
    friend class CSDOClientBlockTransferHandler;
    friend class CSDOClientBlockTransferHandlerPrivate;
    friend class CSDOClientPrivate;
    std::unique_ptr<CSDOClientPrivate> d;
};

} // namespace Zub
