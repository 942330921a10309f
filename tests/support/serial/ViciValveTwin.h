// Selector valves on a pseudo-terminal, for tests of the valve interface
// and its driver: answers the serial protocol of selector_valve_io
// (platform/selector_valve_io/selector_valve_io/ViciValveInterface.h) for
// each device index added, and stays silent for any other index. A switch
// takes the move time to arrive: until then the valve reports the position
// it left.
#pragma once

#include "tests/support/PseudoTerminal.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace OrxTest {

class CViciValveTwin
{
public:
    CViciValveTwin();
    ~CViciValveTwin();
    CViciValveTwin(const CViciValveTwin&) = delete;
    CViciValveTwin& operator=(const CViciValveTwin&) = delete;

    bool ok() const { return m_ok; }
    // The port the code under test opens.
    const std::string& portPath() const { return m_pty.slavePath(); }

    // A valve of positions 1 to positions at position 1.
    void addValve(int deviceIndex, int positions);
    void setMoveTime(std::chrono::milliseconds moveTime);
    // Where the valve stands now (from 1), 0 for an unknown index.
    int position(int deviceIndex) const;
    // Every request line received, without its carriage return.
    std::vector<std::string> requests() const;

    // The answer to the next request is kept back (the request itself takes
    // effect) until sendHeldAnswer, as from a valve that answers late.
    void holdNextAnswer();
    // Sends the answer kept back; false when none is.
    bool sendHeldAnswer();
    // Sends text and a carriage return unasked, as a valve does at power-on.
    bool sendLine(const std::string& text);
    // Bytes that have reached the port and wait there unread by the code
    // under test: what the twin sends takes a moment to get there.
    std::size_t unreadAtPort() const;

private:
    struct SValve
    {
        int positions = 1;
        int from = 1;
        int target = 1;
        std::chrono::steady_clock::time_point arrival;
    };

    void serve();
    // The answer line, empty for silence.
    std::string answer(const std::string& request);
    // True when reply is to be held back instead of sent.
    bool keptBack(const std::string& reply);
    static int positionOf(const SValve& valve);

    PseudoTerminal m_pty;
    int m_heldSlave = -1;
    int m_wake[2] = {-1, -1};
    bool m_ok = false;
    mutable std::mutex m_mutex;
    std::map<int, SValve> m_valves;
    std::chrono::milliseconds m_moveTime{0};
    std::vector<std::string> m_requests;
    bool m_holdNext = false;
    std::string m_held;
    // Serialises the twin's own answers with the lines a test sends.
    std::mutex m_sendMutex;
    std::thread m_thread;
};

} // namespace OrxTest
