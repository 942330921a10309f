/* Serial channels over POSIX termios. */
#define _DEFAULT_SOURCE
#include "rix/Rix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static int speedOf(unsigned int baudRate, speed_t* speed)
{
    static const struct { unsigned int rate; speed_t speed; } map[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150},
        {200, B200}, {300, B300}, {600, B600}, {1200, B1200},
        {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800},
        {500000, B500000}, {576000, B576000}, {921600, B921600},
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (size_t i = 0; i < sizeof map / sizeof map[0]; ++i) {
        if (map[i].rate == baudRate) {
            *speed = map[i].speed;
            return 0;
        }
    }
    return RIX_ERR_INVALID;
}

static int isOpen(const RixBusRecord* rec)
{
    return rec != NULL && rec->handle != 0;
}

/* Microseconds: a deadline counted in whole milliseconds from a start
 * truncated to the millisecond would end a time-out up to 1 ms early. */
static int64_t nowUs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

static int applySettings(int fd, unsigned int baudRate)
{
    speed_t speed;
    if (speedOf(baudRate, &speed) != 0)
        return RIX_ERR_INVALID;
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0)
        return RIX_ERR_IO;
    /* Raw: no echo, no CR/LF translation, no signals. */
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
        return RIX_ERR_INVALID;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return RIX_ERR_IO;
    return 0;
}

int RixSerOpenChannel(RixBusRecord* rec, const char* portName, unsigned int baudRate)
{
    speed_t speed;
    if (rec == NULL || portName == NULL || speedOf(baudRate, &speed) != 0)
        return RIX_ERR_INVALID;
    if (isOpen(rec))
        return RIX_ERR_BUSY;
    int fd = open(portName, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return RIX_ERR_IO;
    int rc = applySettings(fd, baudRate);
    if (rc != 0) {
        close(fd);
        return rc;
    }
    /* What arrived before the opening is stale. What was sent on the line
     * stays sent: the other side may not have taken it yet (on a
     * pseudo-terminal, an output flush drops it from under the peer). */
    tcflush(fd, TCIFLUSH);
    rec->fd = fd;
    rec->channelBaudRate = baudRate;
    rec->handle = 1;
    return 0;
}

int RixHwSerCloseChannel(RixBusRecord* rec)
{
    if (!isOpen(rec))
        return RIX_ERR_BAD_HANDLE;
    int rc = close(rec->fd) == 0 ? 0 : RIX_ERR_IO;
    rec->handle = 0;
    rec->fd = -1;
    return rc;
}

int RixHwSerChangeBaudrate(RixBusRecord* rec, unsigned int baudRate)
{
    if (!isOpen(rec))
        return RIX_ERR_BAD_HANDLE;
    int rc = applySettings(rec->fd, baudRate);
    if (rc == 0)
        rec->channelBaudRate = baudRate;
    return rc;
}

/* Reads up to count bytes until the deadline (microseconds of nowUs); a
 * negative deadline waits without limit. A deadline that has passed still
 * looks at the line once, so a 0 ms read takes what is already waiting.
 * Returns bytes read, or a negative code. */
static int readUntil(RixBusRecord* rec, uint8_t* buffer, unsigned int count, int64_t deadline)
{
    unsigned int got = 0;
    while (got < count) {
        int timeout = -1;
        if (deadline >= 0) {
            int64_t left = deadline - nowUs();
            /* Rounded up: poll's milliseconds never end the wait early. */
            int64_t leftMs = left > 0 ? (left + 999) / 1000 : 0;
            timeout = leftMs > 0x7fffffff ? 0x7fffffff : (int)leftMs;
        }
        struct pollfd pfd = {rec->fd, POLLIN, 0};
        int n = poll(&pfd, 1, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return RIX_ERR_IO;
        }
        if (n == 0) {
            /* Nothing came in the whole wait; a shorter one is checked again. */
            if (timeout == 0)
                return RIX_ERR_TIMEOUT;
            continue;
        }
        if (pfd.revents & POLLIN) {
            ssize_t r = read(rec->fd, buffer + got, count - got);
            if (r > 0) {
                got += (unsigned int)r;
                continue;
            }
            if (r < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            return RIX_ERR_IO;
        }
        if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))
            return RIX_ERR_IO;
    }
    return (int)got;
}

int RixHwSerGetChar(RixBusRecord* rec, char* c)
{
    if (c == NULL)
        return RIX_ERR_INVALID;
    if (!isOpen(rec))
        return RIX_ERR_BAD_HANDLE;
    int rc = readUntil(rec, (uint8_t*)c, 1, -1);
    return rc < 0 ? rc : 0;
}

static int64_t deadlineAfter(uint64_t timeoutMs)
{
    /* Far-off time-outs are capped rather than wrapped. */
    const uint64_t cap = (uint64_t)1 << 40;
    return nowUs() + (int64_t)(timeoutMs > cap ? cap : timeoutMs) * 1000;
}

int RixHwSerGetCharTimeout(RixBusRecord* rec, char* c, uint64_t timeoutMs)
{
    if (c == NULL)
        return RIX_ERR_INVALID;
    if (!isOpen(rec))
        return RIX_ERR_BAD_HANDLE;
    int rc = readUntil(rec, (uint8_t*)c, 1, deadlineAfter(timeoutMs));
    return rc < 0 ? rc : 0;
}

int RixHwSerRead(RixBusRecord* rec, void* buffer, unsigned int count, uint64_t timeoutMs)
{
    if (buffer == NULL && count > 0)
        return RIX_ERR_INVALID;
    if (!isOpen(rec))
        return RIX_ERR_BAD_HANDLE;
    int rc = readUntil(rec, (uint8_t*)buffer, count, deadlineAfter(timeoutMs));
    return rc < 0 ? rc : 0;
}

int RixHwSerDiscardInput(RixBusRecord* rec)
{
    if (!isOpen(rec))
        return RIX_ERR_BAD_HANDLE;
    return tcflush(rec->fd, TCIFLUSH) == 0 ? 0 : RIX_ERR_IO;
}

int RixHwBufWr(RixBusRecord* rec, const void* buffer, unsigned int count)
{
    if (buffer == NULL && count > 0)
        return RIX_ERR_INVALID;
    if (!isOpen(rec))
        return RIX_ERR_BAD_HANDLE;
    const uint8_t* p = (const uint8_t*)buffer;
    unsigned int done = 0;
    while (done < count) {
        ssize_t w = write(rec->fd, p + done, count - done);
        if (w > 0) {
            done += (unsigned int)w;
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno == EAGAIN) {
            struct pollfd pfd = {rec->fd, POLLOUT, 0};
            if (poll(&pfd, 1, 1000) < 0 && errno != EINTR)
                return RIX_ERR_IO;
            if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))
                return RIX_ERR_IO;
            continue;
        }
        return RIX_ERR_IO;
    }
    return 0;
}

int RixHwSerPutChar(RixBusRecord* rec, char c)
{
    return RixHwBufWr(rec, &c, 1);
}
