// Test-only CANopen peer for the master's tests and benchmark: a node on the
// test's simulated CAN bus with its own CANopen bus and controller. It serves
// a map of objects by SDO (expedited, segmented both ways, block download
// with CRC check), answers node guarding and produces heartbeats on
// 700h + id, sends a boot-up after an NMT reset, and follows a per-answer
// script to misbehave on purpose (or answers every request a little late).
// Every frame it receives is recorded.
#pragma once

#include "parlo/common/CANMsg.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Zub {
class CCANopenBus;
class CSimCanBus;
class CSimCanController;
class CSDOMsg;
} // namespace Zub

namespace ParloTest {

// What the server does with the next answer it is about to send.
struct CSdoStep
{
    enum eAction {
        SERVE,          // answer as a correct server would
        SILENT,         // no answer
        LATE,           // the correct answer, delayMs later
        WRONG_TOGGLE,   // a segment answer with the toggle bit inverted
        WRONG_COMMAND,  // an answer of a class the client does not expect (same object)
        ABORT,          // abort with abortCode instead of the answer
        STALE_FIRST,    // a stale answer naming another object, then the correct answer
        BLOCK_SIZE,     // block download answers carry blockSize
        PARTIAL_ACK,    // a sub-block confirmation of ackSequence; the later segments are dropped
        SMALLER_SIZE,   // a segmented upload that indicates one byte less than it sends
        BOOTUP_FIRST    // the node comes up again (bootUp), then the correct answer
    };
    eAction action = SERVE;
    unsigned int delayMs = 0;
    unsigned int abortCode = 0;
    unsigned char blockSize = 0;
    unsigned char ackSequence = 0;
};

class CTestSdoServer
{
public:
    // Attaches a controller to the bus; connect() only after every controller
    // of the test is attached.
    CTestSdoServer(Zub::CSimCanBus& simBus, unsigned char nodeId);
    ~CTestSdoServer();
    CTestSdoServer(const CTestSdoServer&) = delete;
    CTestSdoServer& operator=(const CTestSdoServer&) = delete;

    int connect();
    void close();
    Zub::CCANopenBus& bus() { return *m_bus; }
    unsigned char nodeId() const { return m_nodeId; }

    void setObject(unsigned short index, unsigned char sub, std::vector<unsigned char> value);
    void setU32(unsigned short index, unsigned char sub, unsigned int value);
    void setU16(unsigned short index, unsigned char sub, unsigned short value);
    void removeObject(unsigned short index, unsigned char sub);
    bool hasObject(unsigned short index, unsigned char sub);
    std::vector<unsigned char> object(unsigned short index, unsigned char sub);

    // Steps are taken one per answer the server is about to send.
    void script(std::vector<CSdoStep> steps);
    // SDO answers that no step withholds, times or alters leave this much
    // later (0: at once).
    void setAnswerDelay(std::chrono::microseconds delay);
    // Block size of block-download answers when no step says otherwise.
    void setBlockSize(unsigned char size);
    // Aborts the block download when the segment with this sequence number of
    // the given sub-block (1 = first) arrives; 0 switches it off.
    void abortBlockAt(unsigned int subBlock, unsigned char sequence, unsigned int code);

    // Frames received on 600h + id, in order.
    std::vector<Zub::CCANMsg> requests();
    // Every frame received, in order.
    std::vector<Zub::CCANMsg> frames();
    void clearFrames();
    // Recording is on after construction; long runs switch it off.
    void setRecording(bool on);
    // Waits until the frame count reaches n (condition wait, generous limit).
    bool waitForRequests(std::size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

    // NMT state the peer is in (7Fh after a boot-up).
    unsigned char nmtState();
    void setNmtState(unsigned char state);
    void setBootupOnReset(bool on);
    // The node comes up again on its own, as after a brief power loss:
    // pre-operational, and its boot-up message on 700h + id.
    void bootUp();
    void startHeartbeat(unsigned int periodMs);
    void stopHeartbeat();
    void setGuardAnswers(bool on);
    // The node-guard answer keeps the same toggle bit every time.
    void setRepeatToggle(bool on);
    // Sends a frame from the peer's bus.
    int send(const Zub::CCANMsg& msg);

private:
    class CListener;
    friend class CListener;

    void onSdo(const Zub::CCANMsg& msg);
    void onNmt(const Zub::CCANMsg& msg);
    void onErrorControl(const Zub::CCANMsg& msg);
    void onFrame(const Zub::CCANMsg& msg);
    void sendBootup();
    void answer(Zub::CCANMsg msg);
    void startTransfer(int kind, unsigned short index, unsigned char sub);
    void abortTransfer(Zub::CSDOMsg& resp, unsigned int code);
    unsigned char answerBlockSize();
    CSdoStep nextStep();
    void sendLater(const Zub::CCANMsg& msg, std::chrono::microseconds delay);
    void workerLoop();
    void heartbeatLoop();

    struct CTransfer;

    unsigned char m_nodeId;
    std::unique_ptr<Zub::CSimCanController> m_controller;
    std::unique_ptr<Zub::CCANopenBus> m_bus;
    std::unique_ptr<CListener> m_sdoListener;
    std::unique_ptr<CListener> m_nmtListener;
    std::unique_ptr<CListener> m_ecListener;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<unsigned int, std::vector<unsigned char>> m_objects;
    std::deque<CSdoStep> m_script;
    std::unique_ptr<CTransfer> m_transfer;
    CSdoStep m_currentStep;
    unsigned char m_blockSize = 127;
    std::chrono::microseconds m_answerDelay{0};
    unsigned int m_abortSubBlock = 0;
    unsigned char m_abortSequence = 0;
    unsigned int m_abortCode = 0;
    std::vector<Zub::CCANMsg> m_requests;
    std::vector<Zub::CCANMsg> m_frames;
    bool m_recording = true;
    unsigned char m_nmtState = 0x7F;
    bool m_bootupOnReset = true;
    bool m_guardAnswers = true;
    bool m_repeatToggle = false;
    unsigned char m_guardToggle = 0;

    bool m_stopping = false;
    std::multimap<std::chrono::steady_clock::time_point, Zub::CCANMsg> m_delayed;
    std::thread m_worker;
    unsigned int m_heartbeatMs = 0;
    std::thread m_heartbeat;
};

} // namespace ParloTest
