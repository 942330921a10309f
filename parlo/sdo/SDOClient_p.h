// Private part of the SDO client, shared with its block-transfer handler:
// the answer mailbox, the request/answer exchange and the transfer gate.
#pragma once

#include "parlo/sdo/SDOClient.h"
#include "parlo/sdo/SDOMsg.h"
#include "zub/BoundedQueue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Zub {

// CiA 301 abort codes the client sends or names.
enum eSdoAbortCode : unsigned int {
    SDO_ABORT_TOGGLE = 0x05030000,
    SDO_ABORT_TIMEOUT = 0x05040000,
    SDO_ABORT_CMD_SPECIFIER = 0x05040001,
    SDO_ABORT_BLOCK_SIZE = 0x05040002,
    SDO_ABORT_SEQ_NUMBER = 0x05040003,
    SDO_ABORT_CRC = 0x05040004,
    SDO_ABORT_OUT_OF_MEMORY = 0x05040005,
    SDO_ABORT_NO_OBJECT = 0x06020000,
    SDO_ABORT_GENERAL = 0x08000000
};

// One transfer at a time per client, recursive for the thread that holds it.
// An asynchronous read keeps it taken from its request to its answer, which
// may be collected by another thread.
class CSdoTransferGate
{
public:
    void lock();
    void unlock();
    // Waits like lock, then marks an asynchronous read as pending.
    void beginAsync();
    void endAsync();

private:
    bool isFreeFor(std::thread::id me) const;

    std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_owner;
    unsigned int m_depth = 0;
    bool m_asyncPending = false;
    std::thread::id m_asyncOwner;
};

class CSdoGateLock
{
public:
    explicit CSdoGateLock(CSdoTransferGate& gate) : m_gate(gate) { m_gate.lock(); }
    ~CSdoGateLock() { m_gate.unlock(); }
    CSdoGateLock(const CSdoGateLock&) = delete;
    CSdoGateLock& operator=(const CSdoGateLock&) = delete;

private:
    CSdoTransferGate& m_gate;
};

// Puts the client's transfer time-out back when the scope ends.
class CSdoTimeoutScope
{
public:
    CSdoTimeoutScope(std::atomic<unsigned int>& timeout, unsigned int value)
        : m_timeout(timeout), m_saved(timeout.exchange(value)) {}
    ~CSdoTimeoutScope() { m_timeout = m_saved; }
    CSdoTimeoutScope(const CSdoTimeoutScope&) = delete;
    CSdoTimeoutScope& operator=(const CSdoTimeoutScope&) = delete;

private:
    std::atomic<unsigned int>& m_timeout;
    unsigned int m_saved;
};

class CSDOClientPrivate
{
public:
    // Which answer an exchange waits for.
    enum class eAnswer { UploadInit, UploadSeg, DownloadInit, DownloadSeg, BlockInit, BlockSub, BlockEnd };

    static constexpr unsigned int MAILBOX_SIZE = 16;
    static constexpr unsigned int LAST_SEGMENT_TIMEOUT = 4000;
    static constexpr unsigned int STORE_RESTORE_TIMEOUT = 2000;

    CSDOClientPrivate(CSDOClient* client, unsigned char nodeId, unsigned int timeoutMs);

    // Sends the request and waits for its answer: 0 with the answer filled,
    // the negated code of a server abort, -1027 after a time-out (aborted
    // towards the server), or the bus's write result.
    int exchange(const CSDOMsg& request, CSDOMsg& answer, unsigned short index, unsigned char subIndex,
                 eAnswer expect);
    int write(const CCANMsg& msg);
    // count frames in order in one hand-over to the bus (CCANopenBus::writeMsgs).
    int writeBurst(const CCANMsg* msgs, unsigned int count, unsigned int& written,
                   const std::function<bool()>& giveUp);
    int sendAbort(unsigned short index, unsigned char subIndex, unsigned int code);
    // Throws away every frame that waits in the mailbox.
    void drain();
    // Takes the next frame without waiting; false when there is none.
    bool poll(CSDOMsg& msg);
    // A frame that cannot belong to the transfer of index/subIndex.
    static bool isStale(const CSDOMsg& msg, unsigned short index, unsigned char subIndex, eAnswer expect);
    // The code of a transfer the server aborted.
    static int abortedByServer(const CSDOMsg& abort);
    // The first answer of a transfer, the one naming its object.
    static bool isInitiate(eAnswer expect);

    int upload(CRemoteObjDicEntry& entry, bool byteOrder, ISdoTransferStatusListener* listener);
    int download(CRemoteObjDicEntry& entry, bool byteOrder, ISdoTransferStatusListener* listener);

    CSDOClient* q;
    CBoundedQueue<CSDOMsg> mailbox;
    std::atomic<unsigned int> requestId;
    std::atomic<unsigned int> timeoutMs;
    std::atomic<bool> abortRequested{false};
    CSdoTransferGate gate;
    std::unique_ptr<CSDOClientBlockTransferHandler> block;
};

} // namespace Zub
