// A device on a pseudo-terminal that speaks the binary object-access frames
// by a script, for the fault cases of a serial client: each request takes
// the next step of the script, and without one it is answered from a table
// of 32-bit objects (other objects answer 06020000h). Line feeds between
// requests are counted.
#pragma once

#include "tests/support/PseudoTerminal.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace OrxTest {

class CScriptedRixResponder
{
public:
    enum class eStep
    {
        Answer,      // the whole exchange, from the table
        NakOpcode,   // "F" in place of the first acknowledge
        NakFrame,    // "O" to the opcode, "F" after the frame
        Silence,     // nothing at all
        Abort,       // the whole exchange, answering the given abort code
    };
    struct SStep
    {
        eStep step;
        std::uint32_t abortCode = 0;
        // Held: the step waits, its opcode taken, until release.
        bool held = false;
    };
    struct SRequest
    {
        std::uint8_t opcode;
        std::uint16_t index;
        std::uint8_t subIndex;
    };

    CScriptedRixResponder();
    ~CScriptedRixResponder();
    CScriptedRixResponder(const CScriptedRixResponder&) = delete;
    CScriptedRixResponder& operator=(const CScriptedRixResponder&) = delete;

    bool ok() const { return m_ok; }
    const std::string& portPath() const { return m_pty.slavePath(); }

    void setValue(std::uint16_t index, std::uint8_t subIndex, std::uint32_t value);
    std::uint32_t value(std::uint16_t index, std::uint8_t subIndex) const;
    // Steps for the next requests, after those still queued.
    void script(const std::vector<SStep>& steps);

    // Requests whose opcode arrived, whatever the step did with them; those
    // answered as a whole carry their address.
    std::vector<SRequest> requests() const;
    int lineFeeds() const { return m_lineFeeds; }
    // Whether a held step waits, its opcode taken and nothing answered.
    bool holding() const;
    // Lets the held step, and every later one, go on.
    void release();

private:
    void serve();
    void serveRequest(std::uint8_t opcode);
    bool readExactly(std::uint8_t* buffer, std::size_t count);
    void sendByte(std::uint8_t byte);

    PseudoTerminal m_pty;
    int m_heldSlave = -1;
    bool m_ok = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
    bool m_releasedAll = false;
    std::map<std::uint32_t, std::uint32_t> m_values;
    std::deque<SStep> m_script;
    std::vector<SRequest> m_requests;
    std::atomic<int> m_lineFeeds{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace OrxTest
