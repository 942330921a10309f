/*
 * Relays bytes between the master sides of two pseudo-terminals on one background thread, so that
 * a writer on either slave side is read on the other. The constructor opens both slave sides raw
 * and a wake pipe before it starts the thread, and sets m_ok only when all of that worked. The
 * thread then sleeps in poll until data or the wake byte comes.
 */
#include "tests/support/serial/JoinedPseudoTerminals.h"

#include <cerrno>

namespace OrxTest {

namespace {

bool writeAll(int fd, const char* data, ssize_t count)
{
    // A write may take fewer bytes than asked, so the rest is tried again until none is left; a
    // count of zero succeeds at once.
    while (count > 0) {
        const ssize_t w = ::write(fd, data, size_t(count));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        count -= w;
    }
    return true;
}

} // namespace

int holdSlaveOpen(const PseudoTerminal& pty)
{
    if (!pty.ok())
        return -1;
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

CJoinedPseudoTerminals::CJoinedPseudoTerminals()
{
    m_heldFirst = holdSlaveOpen(m_first);
    m_heldSecond = holdSlaveOpen(m_second);
    if (m_heldFirst < 0 || m_heldSecond < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_ok = true;
    m_thread = std::thread([this] { relay(); });
}

CJoinedPseudoTerminals::~CJoinedPseudoTerminals()
{
    if (m_thread.joinable()) {
        // The relay polls without a time-out, so this byte is what ends it. The descriptors are
        // closed only after the join, as the thread uses them until then.
        writeAll(m_wake[1], "x", 1);
        m_thread.join();
    }
    for (int fd : {m_wake[0], m_wake[1], m_heldFirst, m_heldSecond}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool CJoinedPseudoTerminals::sendFromSecond(const std::string& bytes)
{
    // Through the held slave side, so that the relay keeps the order.
    return m_ok && writeAll(m_heldSecond, bytes.data(), ssize_t(bytes.size()));
}

void CJoinedPseudoTerminals::relay()
{
    const int masters[2] = {m_first.masterFd(), m_second.masterFd()};
    for (;;) {
        pollfd fds[3] = {{masters[0], POLLIN, 0}, {masters[1], POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[2].revents != 0)
            return;
        for (int side = 0; side < 2; ++side) {
            if (fds[side].revents & (POLLERR | POLLNVAL))
                return;
            if ((fds[side].revents & POLLIN) == 0)
                continue;
            char buffer[512];
            const ssize_t r = ::read(masters[side], buffer, sizeof buffer);
            // What is read on side 0 goes to masters[1], and the other way round.
            if (r > 0 && !writeAll(masters[1 - side], buffer, r))
                return;
        }
    }
}

} // namespace OrxTest
