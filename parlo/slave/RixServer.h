// Serves a local node's dictionary on a serial line: ASCII lines that read
// or write one value, and binary frames with handshake and CRC that read and
// write entries whole or in segments. Accesses go to an IRixAccessible.
#pragma once

#include "parlo/common/ObjDicIndex.h"
#include "parlo/parlo_export.h"

#include <memory>

namespace Zub {

class IRixAccessible;
class RixServerPrivate;

class PARLO_EXPORT CRixServer
{
public:
    CRixServer();
    // Stops the thread, waits for it to end and closes the channel.
    virtual ~CRixServer();
    CRixServer(const CRixServer&) = delete;
    CRixServer& operator=(const CRixServer&) = delete;

    int openSerialConnection(const char* portName, unsigned int baudRate);
    int closeSerialConnection();
    // -517 while the channel is closed.
    int changeBaudRate(unsigned int baudRate);
    bool isConnected() const;

    void setRixAccessibleObject(IRixAccessible* accessible);
    unsigned short frameTimeoutMsecs() const;
    void setFrameTimeoutMsecs(unsigned short ms);

    void startServerThread();
    // Stops the thread and returns once it has ended, so that what it serves
    // may be destroyed; a no-op when it does not run.
    void stopServerThread();
    // Serves one request in the caller's thread.
    int processRixProtocol();

protected:
    virtual unsigned int writeObjDicEntry(const void* data, unsigned short size, const CObjDicIndex& key);
    virtual unsigned int readObjDicEntry(void* buffer, unsigned short size, const CObjDicIndex& key);

private:
    friend class RixServerPrivate;
    std::unique_ptr<RixServerPrivate> d;
};

} // namespace Zub
