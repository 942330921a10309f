// A pseudo-terminal pair for serial tests: code under test opens the slave
// side by its path, the test speaks on the master side with poll time-outs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace OrxTest {

class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0 || grantpt(m_fd) != 0 || unlockpt(m_fd) != 0)
            return;
        const char* name = ptsname(m_fd);
        if (name)
            m_slavePath = name;
        // Raw on our side too, so bytes pass unchanged in both directions.
        termios tio{};
        if (tcgetattr(m_fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~PseudoTerminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return m_fd >= 0 && !m_slavePath.empty(); }
    const std::string& slavePath() const { return m_slavePath; }
    int masterFd() const { return m_fd; }

    bool send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t w = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (w <= 0)
                return false;
            done += size_t(w);
        }
        return true;
    }

    // Reads exactly n bytes, or fewer when the time-out passes first.
    std::string receive(size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (out.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, int(left)) <= 0)
                continue;
            char buf[256];
            size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
            ssize_t r = ::read(m_fd, buf, want);
            if (r > 0)
                out.append(buf, size_t(r));
            else if (r == 0 || (pfd.revents & POLLHUP))
                break;
        }
        return out;
    }

    // True when nothing arrives within the limit.
    bool silentFor(std::chrono::milliseconds limit)
    {
        pollfd pfd{m_fd, POLLIN, 0};
        return ::poll(&pfd, 1, int(limit.count())) == 0;
    }

private:
    int m_fd = -1;
    std::string m_slavePath;
};

} // namespace OrxTest
