/*
 * Plays an SDO server node on a simulated CAN bus, with its own controller and bus object. Bus
 * listeners pass frames to onSdo, onNmt and onErrorControl, while onFrame records traffic. onSdo
 * takes one scripted step per request or confirmed sub-block, builds the correct answer, lets the
 * step distort it, and hands it to answer, which sends, delays or drops it. Delayed frames leave
 * through a worker thread, heartbeats through a second one. m_mutex guards what tests and threads
 * share; it is not recursive, so helpers that lock it must be called without it. m_transfer and
 * m_currentStep are used without it, only by onSdo and its helpers.
 */
#include "tests/support/parlo/TestSdoServer.h"

#include "parlo/bus/CANListener.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/controller/sim/SimCanController.h"
#include "parlo/sdo/SDOMsg.h"
#include "zub/Crc.h"

#include <algorithm>
#include <cstring>

namespace ParloTest {

using Zub::CCANMsg;
using Zub::CSDOMsg;

namespace {

// Packs an object address into one map key: 2082h sub 1 becomes 20820001h. The index is widened
// first, because as a promoted int an index from 8000h up would shift into the sign bit.
unsigned int key(unsigned short index, unsigned char sub)
{
    return unsigned(index) << 16 | sub;
}

} // namespace

// Adapts the bus's listener interface to a member function of the server, so that one class serves
// all three identifiers. The server pointer is not owned.
class CTestSdoServer::CListener : public Zub::CCANListener
{
public:
    using Handler = void (CTestSdoServer::*)(const CCANMsg&);
    CListener(CTestSdoServer* server, unsigned int canId, eListenerTypes type, Handler handler)
        : Zub::CCANListener(canId, type), m_server(server), m_handler(handler)
    {
    }
    void processRxMsg(const CCANMsg& msg) override { (m_server->*m_handler)(msg); }

private:
    CTestSdoServer* m_server;
    Handler m_handler;
};

// One SDO transfer in progress on the server side.
struct CTestSdoServer::CTransfer
{
    // BLOCK lasts while segments arrive; BLOCK_END waits for the client's end request. The two
    // must differ, since a segment's first byte is a sequence number and not a command.
    enum eKind { UPLOAD, DOWNLOAD, BLOCK, BLOCK_END };
    eKind kind = UPLOAD;
    unsigned short index = 0;
    unsigned char sub = 0;
    std::vector<unsigned char> data;
    std::size_t offset = 0;
    // The toggle bit expected in the next segment request, kept in place as 00h or 10h.
    unsigned char toggle = 0;
    // The length the client announced for a download; the end of a block download compares it with
    // the bytes received.
    unsigned int size = 0;
    // The next sequence number to accept; one less is the last segment received in order, which is
    // what gets acknowledged.
    unsigned char expectedSeq = 1;
    unsigned char blockSize = 127;
    unsigned int subBlock = 1;
    // Bytes received before the current sub-block.
    std::size_t subBlockStart = 0;
};

CTestSdoServer::CTestSdoServer(Zub::CSimCanBus& simBus, unsigned char nodeId)
    : m_nodeId(nodeId)
    , m_controller(new Zub::CSimCanController(&simBus))
    , m_bus(new Zub::CCANopenBus)
{
    // The bus gets its controller and listeners before any traffic, and the worker starts last,
    // when everything it uses exists. For node 5 the requests arrive on 605h and the answers leave
    // on 585h.
    m_bus->setController(m_controller.get());
    m_sdoListener.reset(new CListener(this, 0x600u + nodeId, Zub::CCANListener::eListenerTypes(0),
                                      &CTestSdoServer::onSdo));
    m_nmtListener.reset(new CListener(this, 0, Zub::CCANListener::eListenerTypes(4), &CTestSdoServer::onNmt));
    m_ecListener.reset(new CListener(this, 0x700u + nodeId, Zub::CCANListener::eListenerTypes(2),
                                     &CTestSdoServer::onErrorControl));
    m_bus->addListener(*m_sdoListener);
    m_bus->addListener(*m_nmtListener);
    m_bus->addListener(*m_ecListener);
    m_bus->setCANRxCallback(cb::Callback1<void, const CCANMsg&>(this, &CTestSdoServer::onFrame));
    m_worker = std::thread(&CTestSdoServer::workerLoop, this);
}

CTestSdoServer::~CTestSdoServer()
{
    // Both threads write to m_bus, so they are joined before the bus is closed and the listeners
    // are removed. Delayed frames still queued at this point are dropped.
    stopHeartbeat();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_worker.join();
    close();
    m_bus->removeListener(*m_sdoListener);
    m_bus->removeListener(*m_nmtListener);
    m_bus->removeListener(*m_ecListener);
}

int CTestSdoServer::connect()
{
    return m_bus->connectToNetwork(Zub::eBaudRate(7));
}

void CTestSdoServer::close()
{
    m_bus->close();
}

void CTestSdoServer::setObject(unsigned short index, unsigned char sub, std::vector<unsigned char> value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objects[key(index, sub)] = std::move(value);
}

void CTestSdoServer::setU32(unsigned short index, unsigned char sub, unsigned int value)
{
    // CANopen sends the low byte first: 12345678h is stored as 78h 56h 34h 12h.
    setObject(index, sub, {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                           static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)});
}

void CTestSdoServer::setU16(unsigned short index, unsigned char sub, unsigned short value)
{
    setObject(index, sub, {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)});
}

void CTestSdoServer::removeObject(unsigned short index, unsigned char sub)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objects.erase(key(index, sub));
}

bool CTestSdoServer::hasObject(unsigned short index, unsigned char sub)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objects.count(key(index, sub)) != 0;
}

std::vector<unsigned char> CTestSdoServer::object(unsigned short index, unsigned char sub)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_objects.find(key(index, sub));
    return it == m_objects.end() ? std::vector<unsigned char>() : it->second;
}

void CTestSdoServer::script(std::vector<CSdoStep> steps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces whatever steps were left from an earlier script.
    m_script.assign(steps.begin(), steps.end());
}

void CTestSdoServer::setAnswerDelay(std::chrono::microseconds delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerDelay = delay;
}

void CTestSdoServer::setBlockSize(unsigned char size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blockSize = size;
}

void CTestSdoServer::abortBlockAt(unsigned int subBlock, unsigned char sequence, unsigned int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abortSubBlock = subBlock;
    m_abortSequence = sequence;
    m_abortCode = code;
}

std::vector<CCANMsg> CTestSdoServer::requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<CCANMsg> CTestSdoServer::frames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

void CTestSdoServer::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recording = on;
}

void CTestSdoServer::clearFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
    m_requests.clear();
}

bool CTestSdoServer::waitForRequests(std::size_t n, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts the requests recorded since the last clearFrames and returns false if the limit
    // passes first. With recording off the count cannot grow.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= n; });
}

unsigned char CTestSdoServer::nmtState()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nmtState;
}

void CTestSdoServer::setNmtState(unsigned char state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nmtState = state;
}

void CTestSdoServer::setBootupOnReset(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bootupOnReset = on;
}

void CTestSdoServer::setGuardAnswers(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_guardAnswers = on;
}

void CTestSdoServer::setRepeatToggle(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repeatToggle = on;
}

int CTestSdoServer::send(const CCANMsg& msg)
{
    return m_bus->writeMsg(msg);
}

void CTestSdoServer::startHeartbeat(unsigned int periodMs)
{
    // The old thread has to be joined first, because assigning to a joinable std::thread ends the
    // program. A period of 0 starts a thread that leaves at once.
    stopHeartbeat();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heartbeatMs = periodMs;
    }
    m_heartbeat = std::thread(&CTestSdoServer::heartbeatLoop, this);
}

void CTestSdoServer::stopHeartbeat()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Zero is the stop signal for heartbeatLoop; the lock must be released before the join, or
        // the loop could not wake to see it.
        m_heartbeatMs = 0;
    }
    m_changed.notify_all();
    if (m_heartbeat.joinable())
        m_heartbeat.join();
}

void CTestSdoServer::heartbeatLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_heartbeatMs != 0 && !m_stopping) {
        CCANMsg beat(0x700u + m_nodeId, 1);
        beat[0] = m_nmtState;
        // The frame is written without the lock, so the bus can call back into handlers that take
        // it. The period is read again afterwards, so a stop made during the write ends the wait
        // at once.
        lock.unlock();
        m_bus->writeMsg(beat);
        lock.lock();
        const unsigned int period = m_heartbeatMs;
        m_changed.wait_for(lock, std::chrono::milliseconds(period), [&] { return m_heartbeatMs == 0 || m_stopping; });
    }
}

void CTestSdoServer::sendLater(const CCANMsg& msg, std::chrono::microseconds delay)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ordered by due time, not by call: a frame with a short delay overtakes an earlier one
        // with a long delay. Equal times keep their order of insertion.
        m_delayed.emplace(std::chrono::steady_clock::now() + delay, msg);
    }
    m_changed.notify_all();
}

void CTestSdoServer::workerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_delayed.empty()) {
            m_changed.wait(lock, [&] { return m_stopping || !m_delayed.empty(); });
            continue;
        }
        const auto due = m_delayed.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            // A wake-up here may mean the frame is due, an earlier one was queued, or the server
            // is stopping, so the loop looks at everything afresh.
            m_changed.wait_until(lock, due);
            continue;
        }
        // Copied and erased under the lock, since other threads may add to the queue once it is
        // released for the write.
        const CCANMsg msg = m_delayed.begin()->second;
        m_delayed.erase(m_delayed.begin());
        lock.unlock();
        m_bus->writeMsg(msg);
        lock.lock();
    }
}

void CTestSdoServer::onFrame(const CCANMsg& msg)
{
    // Nobody waits for the frame record itself; what waits for requests is
    // woken by onSdo.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recording)
        m_frames.push_back(msg);
}

CSdoStep CTestSdoServer::nextStep()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An exhausted script yields the default step, SERVE, so requests beyond the scripted ones are
    // answered correctly.
    if (m_script.empty())
        return CSdoStep();
    const CSdoStep step = m_script.front();
    m_script.pop_front();
    return step;
}

// Sends an answer as the current step says.
void CTestSdoServer::answer(CCANMsg msg)
{
    CSDOMsg frame(msg);
    switch (m_currentStep.action) {
    case CSdoStep::SILENT:
        return;
    case CSdoStep::LATE:
        sendLater(frame, std::chrono::milliseconds(m_currentStep.delayMs));
        return;
    case CSdoStep::WRONG_TOGGLE:
        frame.toggle();
        break;
    case CSdoStep::ABORT:
        // Segment answers carry no index, so the open transfer names the object when there is one.
        frame.setAbortMsg(m_transfer ? m_transfer->index : frame.getIndexOD(),
                          m_transfer ? m_transfer->sub : frame.getSubIndexOD(), m_currentStep.abortCode);
        m_transfer.reset();
        break;
    case CSdoStep::BOOTUP_FIRST:
        bootUp();
        break;
    case CSdoStep::STALE_FIRST: {
        // Both stale frames name 1234h sub 56h: first an upload answer, then an abort. A client
        // has to ignore them and still take the real answer sent below.
        CSDOMsg stale(0x580u + m_nodeId);
        stale.setInitiateUploadResp(0x1234, 0x56, 4);
        stale[4] = 0xDE;
        stale[5] = 0xAD;
        m_bus->writeMsg(stale);
        CSDOMsg staleAbort(0x580u + m_nodeId);
        staleAbort.setAbortMsg(0x1234, 0x56, 0x05040000);
        m_bus->writeMsg(staleAbort);
        break;
    }
    // Steps whose change onSdo has already made, such as WRONG_COMMAND or PARTIAL_ACK, also come
    // here and share the general delay. The lock ends before sendLater, which takes it itself.
    default: {
        std::chrono::microseconds delay;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            delay = m_answerDelay;
        }
        if (delay.count() > 0) {
            sendLater(frame, delay);
            return;
        }
        break;
    }
    }
    m_bus->writeMsg(frame);
}

void CTestSdoServer::startTransfer(int kind, unsigned short index, unsigned char sub)
{
    m_transfer.reset(new CTransfer);
    // The kind comes as an int because the header only declares CTransfer and cannot name its
    // enum.
    m_transfer->kind = static_cast<CTransfer::eKind>(kind);
    m_transfer->index = index;
    m_transfer->sub = sub;
}

// Ends the transfer with an abort sent at once, whatever the current step.
void CTestSdoServer::abortTransfer(CSDOMsg& resp, unsigned int code)
{
    // Needs an open transfer. The reset frees it, so references into it, such as t in onSdo, are
    // dead after this call and callers return at once.
    resp.setAbortMsg(m_transfer->index, m_transfer->sub, code);
    m_transfer.reset();
    m_bus->writeMsg(resp);
}

// The block size of the next block-download answer.
unsigned char CTestSdoServer::answerBlockSize()
{
    if (m_currentStep.action == CSdoStep::BLOCK_SIZE)
        return m_currentStep.blockSize;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blockSize;
}

void CTestSdoServer::onSdo(const CCANMsg& msg)
{
    bool recorded = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_recording) {
            m_requests.push_back(msg);
            recorded = true;
        }
    }
    // Only a recorded request can be waited for; a wake-up per frame
    // otherwise would cost the helper threads a trip each for nothing.
    if (recorded)
        m_changed.notify_all();
    const CSDOMsg req(msg);
    CSDOMsg resp(0x580u + m_nodeId);

    // Segments of a block download carry no command specifier.
    if (m_transfer && m_transfer->kind == CTransfer::BLOCK && req[0] != 0x80) {
        CTransfer& t = *m_transfer;
        // Bit 7 marks the last segment and the low bits count from 1, so 83h is segment 3 and the
        // last. 80h would be number 0, which no segment has, so it is left to the abort check
        // further down.
        const unsigned char seq = req[0] & 0x7F;
        const bool last = (req[0] & 0x80) != 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Sub-blocks count from 1, which lets 0 mean off. The setting is not cleared when it
            // strikes, so a repeated download is aborted at the same place.
            if (m_abortSubBlock != 0 && t.subBlock == m_abortSubBlock && seq == m_abortSequence) {
                abortTransfer(resp, m_abortCode);
                return;
            }
        }
        // Only the next segment in order is kept. If 1, 2 and 4 arrive, 4 is ignored and 2 is
        // acknowledged, so the client has to repeat from 3. All seven bytes are stored; padding in
        // the last segment is cut at the block end.
        if (seq == t.expectedSeq) {
            for (unsigned char i = 1; i < 8; ++i)
                t.data.push_back(req[i]);
            ++t.expectedSeq;
        }
        // Segments are confirmed only at the end of a sub-block, so those before it use up no
        // script step.
        if (seq != t.blockSize && !last)
            return;
        m_currentStep = nextStep();
        unsigned char ack = static_cast<unsigned char>(t.expectedSeq - 1);
        // The last segment completes the data only if it was itself accepted; after a gap the
        // transfer stays in BLOCK for the repeat.
        bool complete = last && seq == ack;
        if (m_currentStep.action == CSdoStep::PARTIAL_ACK) {
            // Acknowledged as if the segments after ackSequence were lost;
            // a number beyond those received is a protocol error to test.
            ack = m_currentStep.ackSequence;
            // With 889 bytes before this sub-block and ackSequence 3, 889 + 21 = 910 bytes are
            // kept. If that cuts anything off, the client must send it again, so the transfer is
            // not complete.
            const std::size_t kept = t.subBlockStart + 7u * ack;
            if (kept < t.data.size()) {
                t.data.resize(kept);
                complete = false;
            }
        }
        const unsigned char size = answerBlockSize();
        // The confirmation announces the size of the next sub-block, so the following segments are
        // measured against it. Numbering restarts at 1, and the start moves to the end of the kept
        // bytes.
        t.blockSize = size;
        t.expectedSeq = 1;
        t.subBlockStart = t.data.size();
        ++t.subBlock;
        if (complete)
            t.kind = CTransfer::BLOCK_END;
        resp.setBlockTransferConfirmBlockResp(ack, size);
        if (m_currentStep.action == CSdoStep::WRONG_COMMAND)
            resp[0] = 0xA1;
        answer(resp);
        return;
    }

    // A client's abort ends the transfer without an answer and uses up no script step.
    if (req.isAbortMsg()) {
        m_transfer.reset();
        return;
    }
    m_currentStep = nextStep();
    const unsigned char cls = CSDOMsg::getCmdClass(req);

    if (cls == CSDOMsg::CMD_CLASS_40) { // initiate upload
        const unsigned short index = req.getIndexOD();
        const unsigned char sub = req.getSubIndexOD();
        m_transfer.reset();
        // A missing object is refused with 06020000h (object does not exist), sent through answer
        // so that a scripted step applies to it as well.
        if (!hasObject(index, sub)) {
            resp.setAbortMsg(index, sub, 0x06020000);
            answer(resp);
            return;
        }
        const std::vector<unsigned char> value = object(index, sub);
        if (m_currentStep.action == CSdoStep::WRONG_COMMAND) {
            resp.setInitiateDownloadResp(index, sub);
        } else if (value.size() <= 4) {
            // Up to four bytes fit into the initiate answer itself, so no transfer is opened for
            // them.
            resp.setInitiateUploadResp(index, sub, static_cast<unsigned int>(value.size()));
            resp.setData(value.data(), static_cast<unsigned int>(value.size()), true);
        } else {
            // Only the announced length shrinks: a 10-byte object is announced as 9 but still sent
            // as 7 + 3 bytes.
            const unsigned int shown = static_cast<unsigned int>(value.size()) -
                                       (m_currentStep.action == CSdoStep::SMALLER_SIZE ? 1 : 0);
            resp.setInitiateUploadResp(index, sub, shown);
            startTransfer(CTransfer::UPLOAD, index, sub);
            // The transfer works on its own copy, so setting the object meanwhile does not mix old
            // and new bytes.
            m_transfer->data = value;
        }
        answer(resp);
        return;
    }
    if (cls == CSDOMsg::CMD_CLASS_60 && m_transfer && m_transfer->kind == CTransfer::UPLOAD) {
        CTransfer& t = *m_transfer;
        const unsigned char toggle = req[0] & 0x10;
        // The toggle starts at 0 and must change with each segment. A mismatch ends the transfer
        // with 05030000h at once, whatever the step taken for this request.
        if (toggle != t.toggle) {
            abortTransfer(resp, 0x05030000);
            return;
        }
        // A 10-byte value goes out as 7 and 3 bytes, a 14-byte one as 7 and 7. The segment that
        // reaches the end carries the last mark, so no empty one follows.
        const std::size_t n = std::min<std::size_t>(7, t.data.size() - t.offset);
        resp.setSegUploadResp();
        resp[0] = static_cast<unsigned char>(toggle);
        resp.setData(t.data.data() + t.offset, static_cast<unsigned int>(n), false);
        t.offset += n;
        t.toggle ^= 0x10;
        const bool done = t.offset >= t.data.size();
        if (done) {
            resp.setLastSegment();
            m_transfer.reset();
        }
        if (m_currentStep.action == CSdoStep::WRONG_COMMAND)
            resp[0] = static_cast<unsigned char>(0x20 | toggle);
        answer(resp);
        return;
    }
    if (cls == CSDOMsg::CMD_CLASS_20) { // initiate download
        const unsigned short index = req.getIndexOD();
        const unsigned char sub = req.getSubIndexOD();
        bool expedited = false, sized = false;
        unsigned int size = 0;
        CSDOMsg::getInitiateDownloadParam(req, expedited, sized, size);
        m_transfer.reset();
        if (expedited) {
            // An expedited request that indicates no size is stored with all four data bytes.
            const unsigned int n = sized ? size : 4;
            std::vector<unsigned char> value(&req[4], &req[4] + n);
            // Stored before the answer goes out, so a step that withholds or aborts the answer
            // still leaves the object written.
            setObject(index, sub, value);
        } else {
            startTransfer(CTransfer::DOWNLOAD, index, sub);
            m_transfer->size = size;
        }
        resp.setInitiateDownloadResp(index, sub);
        if (m_currentStep.action == CSdoStep::WRONG_COMMAND)
            resp[0] = 0x40;
        answer(resp);
        return;
    }
    if (cls == CSDOMsg::CMD_CLASS_00 && m_transfer && m_transfer->kind == CTransfer::DOWNLOAD) {
        CTransfer& t = *m_transfer;
        const unsigned char toggle = req[0] & 0x10;
        if (toggle != t.toggle) {
            abortTransfer(resp, 0x05030000);
            return;
        }
        const unsigned char n = CSDOMsg::getSegDataSize(req);
        for (unsigned char i = 0; i < n; ++i)
            t.data.push_back(req[1 + i]);
        t.toggle ^= 0x10;
        resp.setSegDownloadResp();
        resp[0] = static_cast<unsigned char>(0x20 | toggle);
        if (req.isLastSegment()) {
            // The object changes only with the last segment; a download broken off earlier leaves
            // the old value. This must come before the reset, which frees t.
            setObject(t.index, t.sub, t.data);
            m_transfer.reset();
        }
        if (m_currentStep.action == CSdoStep::WRONG_COMMAND)
            resp[0] = 0x60;
        answer(resp);
        return;
    }
    // Bit 0 tells the two block commands apart: 0 initiates, 1 ends.
    if (cls == CSDOMsg::CMD_CLASS_C0 && (req[0] & 0x01) == 0) { // block download initiate
        const unsigned short index = req.getIndexOD();
        const unsigned char sub = req.getSubIndexOD();
        const unsigned char size = answerBlockSize();
        startTransfer(CTransfer::BLOCK, index, sub);
        m_transfer->size = CSDOMsg::getBlockDownloadDataSize(req);
        // Must be the size announced in the answer, because reaching that sequence number is what
        // triggers the first confirmation.
        m_transfer->blockSize = size;
        // With nothing to send no segment will come, so the next frame must be read as the end
        // request.
        if (m_transfer->size == 0)
            m_transfer->kind = CTransfer::BLOCK_END;
        resp.setBlockTransferInitiateResp(index, sub, size);
        if (m_currentStep.action == CSdoStep::WRONG_COMMAND)
            resp[0] = 0x60;
        answer(resp);
        return;
    }
    if (cls == CSDOMsg::CMD_CLASS_C0 && m_transfer && m_transfer->kind == CTransfer::BLOCK_END) {
        CTransfer& t = *m_transfer;
        // The end request tells how many bytes of the last segment are padding: 10 bytes arrive as
        // 14, and 4 unused ones are cut. This comes before the CRC, which covers the real data
        // only.
        const unsigned int unused = (req[0] >> 2) & 0x07;
        if (t.data.size() >= unused)
            t.data.resize(t.data.size() - unused);
        const unsigned short crc = Zub::simpleCRC16(t.data.data(), static_cast<int>(t.data.size()), 0x11021);
        // Both the CRC and the announced length must match before the object is replaced. Either
        // mismatch is reported as 05040004h (CRC error).
        if (crc != CSDOMsg::getBlockTransferEndCRC(req) || t.data.size() != t.size) {
            resp.setAbortMsg(t.index, t.sub, 0x05040004);
        } else {
            setObject(t.index, t.sub, t.data);
            resp.setBlockTransferEndResp(t.index, t.sub);
        }
        m_transfer.reset();
        answer(resp);
        return;
    }
    // Anything else: the command is not understood here.
    resp.setAbortMsg(req.getIndexOD(), req.getSubIndexOD(), 0x05040001);
    // Segment requests without a matching transfer end here too. The abort is written directly, so
    // the step taken for this request has no effect on it.
    m_transfer.reset();
    m_bus->writeMsg(resp);
}

void CTestSdoServer::onNmt(const CCANMsg& msg)
{
    // The second byte addresses one node, or all of them with 0; commands for other nodes are
    // ignored.
    if (msg.getDataLen() < 2 || (msg[1] != 0 && msg[1] != m_nodeId))
        return;
    bool bootup = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (msg[0]) {
        case 1:
            m_nmtState = 5;
            break;
        case 2:
            m_nmtState = 4;
            break;
        case 128:
            m_nmtState = 0x7F;
            break;
        case 129:
        case 130:
            m_nmtState = 0x7F;
            // Only noted here and sent after the lock is released. With boot-ups switched off the
            // state still changes, but silently.
            bootup = m_bootupOnReset;
            break;
        default:
            break;
        }
    }
    if (bootup)
        sendBootup();
}

void CTestSdoServer::bootUp()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nmtState = 0x7F;
    }
    sendBootup();
}

void CTestSdoServer::sendBootup()
{
    CCANMsg boot(0x700u + m_nodeId, 1);
    // The single zero byte is what tells a boot-up from a heartbeat on the same identifier.
    boot[0] = 0;
    m_bus->writeMsg(boot);
}

void CTestSdoServer::onErrorControl(const CCANMsg& msg)
{
    if (!msg.isRTR())
        return;
    CCANMsg answerFrame(0x700u + m_nodeId, 1);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_guardAnswers)
            return;
        // Bit 7 alternates between answers: a pre-operational node sends 7Fh, then FFh, then 7Fh
        // again. With m_repeatToggle set the bit stays as it is.
        answerFrame[0] = static_cast<unsigned char>(m_nmtState | m_guardToggle);
        if (!m_repeatToggle)
            m_guardToggle ^= 0x80;
    }
    m_bus->writeMsg(answerFrame);
}

} // namespace ParloTest
