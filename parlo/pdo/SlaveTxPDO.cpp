/*
 * Turns mapped dictionary entries into a CAN frame and decides when it goes out. Under the
 * dictionary's mutex the entries are collected into a scratch buffer, compared with the last built
 * frame and copied into a local message; the mutex is then released for the send and taken again
 * to record the outcome. The stored frame is thus both the message and the reference for the next
 * comparison. A failed send has to be remembered separately, since by then the frame already
 * matches the data.
 */
#include "parlo/pdo/SlaveTxPDO.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/pdo/PDOChecker.h"
#include "parlo/pdo/SlavePDO_p.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice.h"
#include "zub/PollingTimer.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Zub {

class CSlaveTxPDOPrivate : public CSlavePDOPrivate
{
public:
    CSlaveTxPDOPrivate(CSlaveDevice* node, unsigned char number)
        : CSlavePDOPrivate(node, number, false)
        , clock(&CPollingTimer::getMilliSec)
    {
        // Both deadlines start expired, whatever the clock reads.
        inhibitDeadline.setTimeStamp(std::uint64_t(0), 0);
        eventDeadline.setTimeStamp(std::uint64_t(0), 0);
    }

    // Until init() has run, count may exceed the resolved entries; the smaller number is what may
    // be dereferenced.
    unsigned char activeCount() const { return std::min(count, resolvedCount); }
    void applyCobId()
    {
        const bool extended = (cobId & CSlavePDO::COBID_EXTENDED) != 0;
        frame->setID(extended ? (cobId & CCANMsg::ID_MASK) : (cobId & CCANMsg::STD_ID_MASK));
        frame->setExtended(extended);
    }

    // In units of 100 microseconds, unlike the event timer below, which is in milliseconds; for
    // both, 0 switches the function off.
    std::uint16_t inhibitTime = 0;
    std::uint16_t eventTimer = 0;
    CPollingTimer inhibitDeadline;
    CPollingTimer eventDeadline;
    std::unique_ptr<CCANMsg> frame = std::make_unique<CCANMsg>();
    IPDOChecker* checker = nullptr;
    std::uint8_t currentData[8] = {};
    // The last send failed: the frame goes again in the next cycle even
    // though its data no longer differ from what was collected.
    bool retryPending = false;
    CSlaveTxPDO::Clock clock;
};

CSlaveTxPDO::CSlaveTxPDO(CSlaveDevice* node, unsigned char number)
    : CSlavePDO(std::make_unique<CSlaveTxPDOPrivate>(node, number))
{
    // The base constructor can't reach this class's cobIdStored(), so the default COB-ID is put
    // into the frame here.
    tx()->applyCobId();
}

CSlaveTxPDO::~CSlaveTxPDO() = default;

CSlaveTxPDOPrivate* CSlaveTxPDO::tx()
{
    return static_cast<CSlaveTxPDOPrivate*>(d.get());
}

const CSlaveTxPDOPrivate* CSlaveTxPDO::tx() const
{
    return static_cast<const CSlaveTxPDOPrivate*>(d.get());
}

void CSlaveTxPDO::setInhibitTime_100us(std::uint16_t inhibitTime)
{
    CObjDicAccessGuard guard(dictionary());
    tx()->inhibitTime = inhibitTime;
}

std::uint16_t CSlaveTxPDO::inhibitTime_100us() const
{
    CObjDicAccessGuard guard(dictionary());
    return tx()->inhibitTime;
}

void CSlaveTxPDO::setEventTimer(std::uint16_t ms)
{
    CObjDicAccessGuard guard(dictionary());
    tx()->eventTimer = ms;
}

std::uint16_t CSlaveTxPDO::eventTimer() const
{
    CObjDicAccessGuard guard(dictionary());
    return tx()->eventTimer;
}

void CSlaveTxPDO::registerSendMappingEntryListener(IPDOChecker* checker)
{
    CObjDicAccessGuard guard(dictionary());
    tx()->checker = checker;
}

void CSlaveTxPDO::setClock(Clock clock)
{
    CObjDicAccessGuard guard(dictionary());
    // An empty function would throw when called, so it selects the default clock. Deadlines
    // already set are kept and are compared with the new clock's time.
    tx()->clock = clock ? std::move(clock) : Clock(&CPollingTimer::getMilliSec);
}

CCANMsg CSlaveTxPDO::frame() const
{
    CObjDicAccessGuard guard(dictionary());
    return *tx()->frame;
}

void CSlaveTxPDO::registerObjDicEntries(CLocalObjDictionary& dictionary)
{
    CSlavePDO::registerObjDicEntries(dictionary);
    // Inhibit time and event timer take any value at any time.
    const unsigned short comm = objDicIndexCommParam();
    // Registered without this, so writes bypass sdoWriteData(), which would answer sub-indexes 3
    // and 5 with an abort code.
    dictionary.addObjDicEntry(comm, 3, &tx()->inhibitTime, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN,
                              OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
    dictionary.addObjDicEntry(comm, 5, &tx()->eventTimer, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN,
                              OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
}

int CSlaveTxPDO::process()
{
    CSlaveTxPDOPrivate* const t = tx();
    CCANMsg out;
    {
        CObjDicAccessGuard guard(dictionary());
        if ((t->cobId & COBID_INVALID) != 0 || t->activeCount() == 0 || t->node == nullptr
            || t->node->getNmtState() != CNmtSlave::OPERATIONAL || t->transmissionType < EVENT_DRIVEN)
            return 0;
        const std::uint64_t now = t->clock();
        // Tested before the event timer, so a timer that runs out has to wait for the inhibit time
        // as well.
        if (now < t->inhibitDeadline.getExpirationTime())
            return 0;
        if (t->eventTimer != 0 && now >= t->eventDeadline.getExpirationTime())
            out = *t->frame; // the data of the last send, once more
        else if (!buildFrame(SEND_ON_CHANGE, out))
            return 0;
    }
    // The guard is gone by now: sending works on the local copy, so the bus is not called under
    // the dictionary's mutex.
    const int result = send(out);
    finishSend(result);
    return result;
}

// The inhibit time is not consulted here, but finishSend() restarts it on success, so process()
// holds back after such a send.
int CSlaveTxPDO::sendEventDrivenPDO(eSendMode mode)
{
    CSlaveTxPDOPrivate* const t = tx();
    CCANMsg out;
    {
        CObjDicAccessGuard guard(dictionary());
        if ((t->cobId & COBID_INVALID) != 0 || t->transmissionType < EVENT_DRIVEN || t->activeCount() == 0)
            return 0;
        if (!buildFrame(mode, out))
            return 0;
    }
    const int result = send(out);
    finishSend(result);
    return result;
}

int CSlaveTxPDO::copyAndSendPDO(eSendMode mode)
{
    CCANMsg out;
    {
        CObjDicAccessGuard guard(dictionary());
        if (tx()->activeCount() == 0 || !buildFrame(mode, out))
            return 0;
    }
    const int result = send(out);
    finishSend(result);
    return result;
}

bool CSlaveTxPDO::buildFrame(eSendMode mode, CCANMsg& out)
{
    CSlaveTxPDOPrivate* const t = tx();
    updateCurrentMessageData();
    if (mode == SEND_ON_CHANGE && !t->retryPending && !dataChanged())
        return false;
    uCANMsgData data;
    std::memcpy(data.bytes, t->currentData, sizeof data.bytes);
    t->frame->setData(data);
    out = *t->frame;
    return true;
}

// Lets a registered checker decide first: it can report a change, hand the decision to the byte
// comparison, or with another answer suppress the send. The comparison covers just the mapped
// length.
bool CSlaveTxPDO::dataChanged()
{
    CSlaveTxPDOPrivate* const t = tx();
    if (t->checker != nullptr) {
        const int answer = t->checker->checkMappedData(t->entries, t->activeCount());
        if (answer == IPDOChecker::DATA_CHANGED)
            return true;
        if (answer != IPDOChecker::COMPARE_DATA)
            return false;
    }
    return std::memcmp(t->currentData, t->frame->readData().bytes, t->frame->getDataLen()) != 0;
}

void CSlaveTxPDO::updateCurrentMessageData()
{
    CSlaveTxPDOPrivate* const t = tx();
    // buildFrame() copies the full eight bytes, so clearing them keeps values of an earlier,
    // longer mapping out of the frame.
    std::memset(t->currentData, 0, sizeof t->currentData);
    unsigned int position = 0;
    const unsigned char count = t->activeCount();
    for (unsigned char i = 0; i < count; ++i) {
        const CLocalObjDicEntry* entry = t->entries[i];
        const unsigned int size = entry->dataSize();
        if (!PARLO_CHECK(position + size <= sizeof t->currentData, "pPdoData < &m_CurrentData[8]"))
            break;
        entry->copyDataConsiderEndian(t->currentData + position);
        position += size;
    }
}

int CSlaveTxPDO::send(const CCANMsg& frame)
{
    CSlaveDevice* node = tx()->node;
    // Without a node nothing is written, and the 0 makes finishSend() treat the frame as sent.
    return node != nullptr ? node->writeCANMsg(frame) : 0;
}

void CSlaveTxPDO::finishSend(int result)
{
    CSlaveTxPDOPrivate* const t = tx();
    CObjDicAccessGuard guard(dictionary());
    if (result == 0) {
        const std::uint64_t now = t->clock();
        // Units of 100 microseconds become whole milliseconds: 250 gives 25 ms, and 25 gives 2 ms.
        // After a failure the deadlines stay as they were, so the retry isn't delayed.
        if (t->inhibitTime != 0)
            t->inhibitDeadline.setTimeStamp(now, t->inhibitTime / 10u);
        if (t->eventTimer != 0)
            t->eventDeadline.setTimeStamp(now, t->eventTimer);
        t->retryPending = false;
    } else {
        // The frame already holds the new data: without this mark the next
        // cycle would see no change and the data would never go out.
        t->retryPending = true;
    }
    // Called after a failed send as well; the retry mark keeps the checker's next answer from
    // holding the frame back.
    if (t->checker != nullptr)
        t->checker->mappedDataSent(t->entries, t->activeCount());
}

void CSlaveTxPDO::mappingResolved(unsigned int bytes)
{
    // updateMapping() passes 0 after an error and at most 8 otherwise.
    tx()->frame->setDataLen(static_cast<unsigned char>(std::min(bytes, 8u)));
}

void CSlaveTxPDO::cobIdStored()
{
    tx()->applyCobId();
}

} // namespace Zub
