// Object-dictionary reads and writes of remote nodes by node id: on the
// node's own SDO client when one is filed on the bus, else on a short-lived
// client of their own.
#include "parlo/bus/CANopenBus.h"

#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/sdo/SDOClient.h"

namespace Zub {

namespace {

// Added to the node id it gives the identifier the node's SDO answers carry: node 5 answers on
// 0x585, and that is the listener slot searched below.
constexpr unsigned int SDO_ANSWER_BASE = 0x580;

// Gives transfer a client that is on the bus and uses timeoutMs, and hands its result back
// unchanged. The transfer runs to its end before this returns, so the callers' lambdas may capture
// their arguments by reference.
template <typename Transfer>
int onNodeClient(CCANopenBus& bus, unsigned char nodeId, unsigned int timeoutMs, Transfer transfer)
{
    // The cast gives null for an empty slot and also for a listener of another type; both cases go
    // on to the short-lived client.
    auto* filed = dynamic_cast<CSDOClient*>(bus.listener(SDO_ANSWER_BASE + nodeId));
    if (filed != nullptr) {
        // Held for the whole change, so the client's own transfers never run
        // with the borrowed time-out.
        filed->lockTransfers();
        // Read under the lock, so a time-out borrowed by another call here is not mistaken for the
        // client's own.
        const unsigned int own = filed->getSdoTransferTimeout();
        filed->setSdoTransferTimeout(timeoutMs);
        const int result = transfer(*filed);
        // Put back before unlocking, so whoever takes the lock next finds the client's own
        // time-out.
        filed->setSdoTransferTimeout(own);
        filed->unlockTransfers();
        return result;
    }
    CSDOClient client(nodeId, timeoutMs);
    // The answer reaches the client as a bus listener, so it has to be filed before the transfer
    // starts.
    bus.addListener(client);
    const int result = transfer(client);
    // The client lives on this stack frame; left filed, the bus would go on delivering to a dead
    // object.
    bus.removeListener(client);
    return result;
}

} // namespace

int CCANopenBus::readObjDicEntry(unsigned char nodeId, unsigned int timeoutMs, CRemoteObjDicEntry& entry,
                                 bool byteOrder)
{
    return onNodeClient(*this, nodeId, timeoutMs,
                        [&](CSDOClient& client) { return client.readObjDicEntry(entry, byteOrder); });
}

int CCANopenBus::writeObjDicEntry(unsigned char nodeId, unsigned int timeoutMs, CRemoteObjDicEntry& entry,
                                  bool byteOrder)
{
    return onNodeClient(*this, nodeId, timeoutMs,
                        [&](CSDOClient& client) { return client.writeObjDicEntry(entry, byteOrder); });
}

int CCANopenBus::readObjDicEntry(unsigned char nodeId, eSdoTransferTimoutId timeoutId, void* data,
                                 unsigned short size, unsigned short index, unsigned char subIndex, bool byteOrder)
{
    // Turns the time-out id into this bus's milliseconds, which selects the overload below.
    return readObjDicEntry(nodeId, sdoTransferTimeout(timeoutId), data, size, index, subIndex, byteOrder);
}

int CCANopenBus::readObjDicEntry(unsigned char nodeId, unsigned int timeoutMs, void* data, unsigned short size,
                                 unsigned short index, unsigned char subIndex, bool byteOrder)
{
    return onNodeClient(*this, nodeId, timeoutMs, [&](CSDOClient& client) {
        return client.readObjDicEntry(data, size, index, subIndex, byteOrder);
    });
}

int CCANopenBus::writeObjDicEntry(unsigned char nodeId, eSdoTransferTimoutId timeoutId, const void* data,
                                  unsigned short size, unsigned short index, unsigned char subIndex, bool byteOrder)
{
    return writeObjDicEntry(nodeId, sdoTransferTimeout(timeoutId), data, size, index, subIndex, byteOrder);
}

int CCANopenBus::writeObjDicEntry(unsigned char nodeId, unsigned int timeoutMs, const void* data,
                                  unsigned short size, unsigned short index, unsigned char subIndex, bool byteOrder)
{
    return onNodeClient(*this, nodeId, timeoutMs, [&](CSDOClient& client) {
        return client.writeObjDicEntry(data, size, index, subIndex, byteOrder);
    });
}

} // namespace Zub
