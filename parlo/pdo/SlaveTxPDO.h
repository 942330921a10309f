// A transmit PDO of a local node: collects its mapped entries into a frame
// and sends it from the node's process cycle when the data changed (not
// before the inhibit time is over) and, with an event timer, also when the
// timer ran out. A send that failed is repeated in the next cycle.
#pragma once

#include "parlo/pdo/SlavePDO.h"
#include "parlo/parlo_export.h"

#include <cstdint>
#include <functional>

namespace Zub {

class CCANMsg;
class CSlaveTxPDOPrivate;
class IPDOChecker;

class PARLO_EXPORT CSlaveTxPDO : public CSlavePDO
{
public:
    enum eSendMode { SEND_ALWAYS = 0, SEND_ON_CHANGE = 1 };
    // Monotonic milliseconds; the inhibit time and event timer run on it.
    using Clock = std::function<std::uint64_t()>;

    // Number 0 to 3; COB-ID 180h + 100h x number + node id.
    CSlaveTxPDO(CSlaveDevice* node, unsigned char number);
    ~CSlaveTxPDO() override;

    void setInhibitTime_100us(std::uint16_t inhibitTime);
    std::uint16_t inhibitTime_100us() const;
    void setEventTimer(std::uint16_t ms);
    std::uint16_t eventTimer() const;

    // One step of the process cycle; 0 or the failed send's result.
    int process();
    // Sends now, regardless of node state and inhibit time, when the PDO is
    // valid, event-driven and mapped; 0 or the send's result.
    int sendEventDrivenPDO(eSendMode mode);
    // Not owned; null removes it.
    void registerSendMappingEntryListener(IPDOChecker* checker);
    // Replaces the millisecond clock (the process clock by default).
    void setClock(Clock clock);

    // The frame as last built (identifier, length and data).
    CCANMsg frame() const;

    void registerObjDicEntries(CLocalObjDictionary& dictionary) override;

protected:
    // Collects, builds and sends the frame (with SEND_ON_CHANGE only when
    // the data changed or the last send failed); no state checks.
    int copyAndSendPDO(eSendMode mode);
    // These two run under the dictionary's data mutex.
    bool dataChanged();
    void updateCurrentMessageData();
    // Writes the frame through the node; outside the dictionary's mutex.
    int send(const CCANMsg& frame);

    void mappingResolved(unsigned int bytes) override;
    void cobIdStored() override;

private:
    // Under the dictionary's data mutex: collects and, when due, builds the
    // frame; whether there is one to send.
    bool buildFrame(eSendMode mode, CCANMsg& out);
    CSlaveTxPDOPrivate* tx();
    const CSlaveTxPDOPrivate* tx() const;
    // Deadlines, the retry mark and the checker after a send.
    void finishSend(int result);
};

} // namespace Zub
