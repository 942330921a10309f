/*
 * Simulates valves that share one serial line and answer text requests ended by a carriage return.
 * A thread collects the bytes in serve(), lets answer() work out the reply, and sends it unless
 * keptBack() puts it aside for sendHeldAnswer(). Moves need no timer: a valve stores where it came
 * from, its target and its arrival time, and positionOf() compares that time with the clock.
 * m_mutex guards the valves and the log, while m_sendMutex guards sending.
 */
#include "tests/support/serial/ViciValveTwin.h"

#include "tests/support/serial/JoinedPseudoTerminals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sstream>

namespace OrxTest {

CViciValveTwin::CViciValveTwin()
{
    if (!m_pty.ok())
        return;
    // Held open so the line never hangs up between two openings.
    m_heldSlave = holdSlaveOpen(m_pty);
    if (m_heldSlave < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_ok = true;
    m_thread = std::thread(&CViciValveTwin::serve, this);
}

CViciValveTwin::~CViciValveTwin()
{
    if (m_thread.joinable()) {
        const char stop = 'x';
        (void)::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_wake[0], m_wake[1], m_heldSlave}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void CViciValveTwin::addValve(int deviceIndex, int positions)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SValve valve;
    valve.positions = positions;
    // Arrival is already reached, so a new valve stands at its target and is not moving.
    valve.arrival = std::chrono::steady_clock::now();
    m_valves[deviceIndex] = valve;
}

void CViciValveTwin::setMoveTime(std::chrono::milliseconds moveTime)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_moveTime = moveTime;
}

int CViciValveTwin::positionOf(const SValve& valve)
{
    // No positions in between are reported: the old one holds until the arrival time, then the
    // target.
    return std::chrono::steady_clock::now() >= valve.arrival ? valve.target : valve.from;
}

int CViciValveTwin::position(int deviceIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_valves.find(deviceIndex);
    return it == m_valves.end() ? 0 : positionOf(it->second);
}

std::vector<std::string> CViciValveTwin::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void CViciValveTwin::holdNextAnswer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdNext = true;
}

bool CViciValveTwin::sendHeldAnswer()
{
    std::string held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap empties m_held, so a second call returns false instead of sending the answer
        // twice.
        held.swap(m_held);
    }
    return !held.empty() && sendLine(held);
}

bool CViciValveTwin::sendLine(const std::string& text)
{
    // The serving thread and a test calling sendHeldAnswer() may both send, and the lock keeps
    // their lines from mixing.
    std::lock_guard<std::mutex> lock(m_sendMutex);
    return m_pty.send(text + '\r');
}

std::size_t CViciValveTwin::unreadAtPort() const
{
    // The held slave shares the port's input queue with every other opener.
    int count = 0;
    return ::ioctl(m_heldSlave, FIONREAD, &count) == 0 && count > 0 ? std::size_t(count) : 0;
}

std::string CViciValveTwin::answer(const std::string& request)
{
    std::istringstream in(request);
    char at = 0;
    int index = 0;
    std::string command;
    in >> at >> index >> command;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Logged before any check, so requests that get no answer are listed too. An empty return
    // means silence, which is how an unknown address is met.
    m_requests.push_back(request);
    auto it = m_valves.find(index);
    if (at != '@' || it == m_valves.end())
        return std::string();
    SValve& valve = it->second;
    const std::string address = "@" + std::to_string(index) + " ";
    auto moveTo = [&](int target) {
        // Must come before target and arrival change, as positionOf() reads both. A valve still on
        // its way from 1 to 5 that is sent to 3 starts again from 1.
        valve.from = positionOf(valve);
        valve.target = target;
        valve.arrival = std::chrono::steady_clock::now() + m_moveTime;
    };
    if (command == "CP")
        return address + "CP " + std::to_string(positionOf(valve));
    if (command == "HM") {
        moveTo(1);
        return address + "OK";
    }
    int target = 0;
    // A missing number fails the extraction and is answered like one out of range: "@2 GO 5" gives
    // "@2 OK" on a valve with 6 positions and "@2 ER 1" on one with 4.
    if (command == "GO" && (in >> target) && target >= 1 && target <= valve.positions) {
        moveTo(target);
        return address + "OK";
    }
    return address + "ER 1";
}

bool CViciValveTwin::keptBack(const std::string& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_holdNext)
        return false;
    // Holds back a single reply; a held one that was not sent yet is overwritten by the next.
    m_holdNext = false;
    m_held = reply;
    return true;
}

void CViciValveTwin::serve()
{
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{m_pty.masterFd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Tested before the read, which could block when only the wake pipe is ready.
        if (fds[1].revents != 0)
            return;
        char buffer[128];
        const ssize_t got = ::read(m_pty.masterFd(), buffer, sizeof buffer);
        if (got <= 0)
            continue;
        pending.append(buffer, std::size_t(got));
        std::size_t end;
        // One read may bring several requests or part of one: of "@1 CP\r@1 G" the first is
        // answered and "@1 G" waits in pending for the rest.
        while ((end = pending.find('\r')) != std::string::npos) {
            const std::string reply = answer(pending.substr(0, end));
            pending.erase(0, end + 1);
            // keptBack() is asked only for a real reply, so a request without an answer does not
            // use up the hold.
            if (!reply.empty() && !keptBack(reply))
                sendLine(reply);
        }
    }
}

} // namespace OrxTest
