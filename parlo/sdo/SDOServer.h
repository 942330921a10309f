// The SDO server of a local node: serves the node's object dictionary to SDO
// clients (expedited and segmented upload and download, block download with
// CRC) and owns that dictionary.
//
// Request processing is serialised by one lock, the outermost of the node's
// locks (see LocalObjDictionary.h): frames from the dispatch thread, the
// block time-out and the serial server all take it. Every request is bounded
// by the entry it addresses, never by sizes read from the wire.
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/parlo_export.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zub {

class CCANMsg;
class CSDOServerPrivate;
class CSDOServerBlockTransferHandler;

class PARLO_EXPORT CSDOServer : public CCANListener
{
public:
    static constexpr unsigned int DefaultTransferBufSize = 64;
    // Entries without a buffer of their own take at most this many bytes
    // per download unless setDomainSizeLimit says otherwise.
    static constexpr std::uint32_t DefaultDomainSizeLimit = 4u * 1024u * 1024u;
    static constexpr unsigned int DefaultBlockTimeoutMs = 3000;

    // Listens on 600h + node id, answers on 580h + node id, with a new dictionary.
    explicit CSDOServer(unsigned char nodeId);
    // On the given identifiers, without a dictionary: serves nothing.
    CSDOServer(unsigned int rxCanId, unsigned int txCanId);
    ~CSDOServer() override;
    CSDOServer(const CSDOServer&) = delete;
    CSDOServer& operator=(const CSDOServer&) = delete;

    CLocalObjDicEntry* addObjDicEntry(unsigned short index, unsigned char subIndex, void* data, std::uint32_t size,
                                      eStdDataType type, eEndianHandling endian, eObjDicEntryAccessType access,
                                      eObjDicPdoMapping mapping, IRemotelyAccessible* owner = nullptr);
    CLocalObjDicEntry* addConstObjDicEntry(unsigned short index, unsigned char subIndex, std::uint32_t value,
                                           eStdDataType type, eEndianHandling endian,
                                           eObjDicEntryAccessType access);
    CLocalObjDicEntry* findObjDicEntry(CObjDicIndex key) const;
    // The abort code for an access to a key without an entry: 06090011h
    // when the object has other sub-indices, 06020000h when it has none.
    std::uint32_t missingEntryAbort(unsigned short index) const;
    CLocalObjDictionary* objectDictionary() const;
    void setObjDicSerializer(IObjDicSerializer* serializer);

    // 600h/580h + node id; the bus files the listener anew.
    void setDefaultCOBIDs(unsigned char nodeId);
    unsigned int rxCanId() const;
    unsigned int txCanId() const;

    void setDomainSizeLimit(std::uint32_t bytes);
    std::uint32_t domainSizeLimit() const;
    // Time without a frame after which a block download is aborted.
    void setBlockTransferTimeout(unsigned int ms);
    unsigned int blockTransferTimeout() const;

    // Runs the request and sends the answer, if it has one.
    void processRxMsg(const CCANMsg& frame) override;
    // Runs one request and builds the answer in response. The abort code
    // (0: a normal answer, or none: see lastRequestAnswered).
    std::uint32_t processRxSdo(const CCANMsg& request, CCANMsg& response);
    // Whether the last processRxSdo left an answer to send (client aborts
    // and most block segments have none).
    bool lastRequestAnswered() const;
    int sendAbortMsg(unsigned short index, unsigned char subIndex, std::uint32_t abortCode);
    // Ends the transfer in progress (segmented or block) without a frame;
    // nothing of it is stored.
    void discardTransfer();

    // A subclass refuses an access by answering false with an abort code.
    virtual bool notifyObjDicWrite(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode);
    virtual bool notifyObjDicRead(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode);
    // Sends a frame of the server through the listener's bus (0 without one).
    virtual int writeCANMsg(const CCANMsg& frame);

    CSDOServerBlockTransferHandler* blockTransferHandler() const;

    // Access paths of the serial server. Each runs under the request lock on
    // a transfer state of its own, so a CAN transfer in progress (segmented
    // or block) is left intact.
    // An initiate upload or download request (others: 05040001h).
    std::uint32_t processSideSdo(const CCANMsg& request, CCANMsg& response);
    // The whole value of a readable entry held in a buffer.
    std::uint32_t readWholeValue(CObjDicIndex key, std::vector<std::uint8_t>& value);
    // Stores size bytes as one received download of the entry.
    std::uint32_t writeWholeValue(CObjDicIndex key, const std::uint8_t* data, std::uint32_t size);

protected:
    // Whether requests from the bus are served now. A server that is not
    // available takes no request and sends nothing, not even an abort.
    virtual bool isSdoAvailable() const;

    // The block time-out's action: a block download in progress is aborted
    // with 05040000h and the server returns to idle. True when it aborted one.
    bool abortBlockTransferOnTimeout();

    std::uint32_t handleInitiateDownloadWriteReq(const CCANMsg& request, CCANMsg& response);
    std::uint32_t handleInitiateUploadReadReq(const CCANMsg& request, CCANMsg& response);
    std::uint32_t handleSegDownloadWriteReq(const CCANMsg& request, CCANMsg& response);
    std::uint32_t handleSegUploadReadReq(const CCANMsg& request, CCANMsg& response);

private:
    friend class CSDOServerBlockTransferHandler;
    void resetTransfer();
    bool blockTimeoutAlarm();

    std::unique_ptr<CSDOServerPrivate> d;
};

} // namespace Zub
