#include "parlo/slave/RixServer.h"

#include "parlo/common/StackDiag.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/sdo/SDOClient.h"
#include "parlo/slave/RixAccessible.h"
#include "zub/Crc.h"
#include "zub/Diag.h"
#include "zub/ErrorCodes.h"
#include "zub/PollingTimer.h"
#include "zub/Thread.h"

#include <rix/Rix.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace Zub {

namespace {

constexpr int LEVEL_WARN = 30000;
constexpr unsigned int MaxFrameBytes = 80;
// Longer than "w" + key + ":d" + any 32-bit value + terminator.
constexpr std::size_t MaxLineLength = 32;
constexpr char Ack = 'O';
constexpr char Nak = 'F';
// An ASCII line may wait for its characters without time-out, but it ends
// after this many bytes; binary frames end at their frame timer. So a peer
// that trickles bytes or never acknowledges cannot hold the server, which
// also checks for a stop between any two bytes.
constexpr unsigned int LineByteBudget = 4 * MaxLineLength;

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void putLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// CRC-16/XMODEM over the frame's words, each fed high byte first; the data
// words travel low byte first.
std::uint16_t frameCrc(std::uint8_t opcode, std::uint8_t length, const std::uint8_t* data, unsigned int bytes)
{
    std::uint8_t buf[2 + 2 * 256];
    buf[0] = opcode;
    buf[1] = length;
    for (unsigned int i = 0; i + 1 < bytes; i += 2) {
        buf[2 + i] = data[i + 1];
        buf[3 + i] = data[i];
    }
    return simpleCRC16(buf, int(2 + (bytes & ~1u)), 0x11021);
}

// A number parsed as strtol does, but on the full unsigned 32-bit range;
// false when it does not fit 32 bits.
bool parseNumber(const std::string& line, std::size_t from, int base, long long& value, std::size_t& end)
{
    const char* start = line.c_str() + from;
    char* stop = nullptr;
    errno = 0;
    value = std::strtoll(start, &stop, base);
    end = from + std::size_t(stop - start);
    if (stop == start || errno == ERANGE)
        return false;
    return value >= -2147483648LL && value <= 0xFFFFFFFFLL;
}

} // namespace

class CRixServerThread : public CThread
{
public:
    explicit CRixServerThread(CRixServer* server) : CThread("RIX Server Thread", 6), m_server(server) {}
    void run() override;

private:
    CRixServer* m_server;
};

class RixServerPrivate
{
public:
    explicit RixServerPrivate(CRixServer* q) : q(q) { std::memset(&channel, 0, sizeof channel); }

    int serveOne();
    int serveFrame(std::uint8_t opcode);
    int serveLine(char first);
    void execute(std::uint8_t opcode, const std::uint8_t* data, unsigned int bytes);
    int sendReply();
    void segmentRead();
    void segmentWrite(const std::uint8_t* data);
    std::uint64_t timeout() const { return frameTimeout.load(); }
    int answerLine(int code);
    int sendText(const std::string& text) { return writeBytes(text.data(), unsigned(text.size())); }
    // The serving side's channel calls. Each holds the channel lock for its
    // time-out at most, so that opening or closing from another thread never
    // pulls the descriptor from under a call in progress.
    int getChar(char& c)
    {
        std::lock_guard<std::mutex> lock(channelMutex);
        return RixHwSerGetCharTimeout(&channel, &c, timeout());
    }
    // Within a binary frame: a time-out once the frame timer has run out or
    // the server is asked to stop.
    int getFrameChar(char& c)
    {
        const std::uint64_t wait = frameWait();
        if (wait == 0)
            return RIX_ERR_TIMEOUT;
        std::lock_guard<std::mutex> lock(channelMutex);
        return RixHwSerGetCharTimeout(&channel, &c, wait);
    }
    int readFrameBytes(void* buffer, unsigned int count)
    {
        const std::uint64_t wait = frameWait();
        if (wait == 0)
            return RIX_ERR_TIMEOUT;
        std::lock_guard<std::mutex> lock(channelMutex);
        return RixHwSerRead(&channel, buffer, count, wait);
    }
    std::uint64_t frameWait() const { return stopping() ? 0 : frameTimer.msecsToExpiration(); }
    void restartFrameTimer() { frameTimer = CPollingTimer(static_cast<unsigned int>(timeout())); }
    // Within an ASCII line: waits without time-out, but a time-out at once
    // when the server is asked to stop.
    int getLineChar(char& c)
    {
        for (;;) {
            if (stopping())
                return RIX_ERR_TIMEOUT;
            const int rc = getChar(c);
            if (rc != RIX_ERR_TIMEOUT)
                return rc;
        }
    }
    int putChar(char c)
    {
        std::lock_guard<std::mutex> lock(channelMutex);
        return RixHwSerPutChar(&channel, c);
    }
    int writeBytes(const void* data, unsigned int count)
    {
        std::lock_guard<std::mutex> lock(channelMutex);
        return RixHwBufWr(&channel, data, count);
    }
    bool stopping() const { return stop.load(); }

    CRixServer* q;
    // Taken after serveMutex, never while calling the accessible object.
    std::mutex channelMutex;
    RixBusRecord channel;
    // Whether the channel's handle is set, readable without waiting for a
    // channel call in progress.
    std::atomic<bool> connected{false};
    // Reply: length byte and data; the opcode is always 00h.
    std::uint8_t replyData[MaxFrameBytes] = {};
    std::uint8_t replyLength = 0;
    std::atomic<unsigned short> frameTimeout{200};
    // Set by the owner's thread, read by the serving one.
    std::atomic<IRixAccessible*> accessible{nullptr};
    std::unique_ptr<CRixServerThread> thread;
    CRixDataTransfer transfer;
    // Which segmented transfer a successful initiate opened, if any.
    enum eSegments { NO_SEGMENTS, SEGMENTED_READ, SEGMENTED_WRITE } segments = NO_SEGMENTS;
    std::atomic<bool> stop{false};
    // One request at a time, from the thread or processRixProtocol.
    std::recursive_mutex serveMutex;
    // When the binary frame in progress must be in; under serveMutex.
    CPollingTimer frameTimer;
};

void CRixServerThread::run()
{
    while (isActive()) {
        const int rc = m_server->processRixProtocol();
        // A line that is gone would otherwise be polled without pause.
        if (rc == RIX_ERR_IO || rc == RIX_ERR_BAD_HANDLE)
            CThread::sleep(m_server->frameTimeoutMsecs());
    }
}

unsigned int IRixAccessible::rixInitSegmentedRead(CRixDataTransfer&) { return SDO_ABORT_UNSUPPORTED_ACCESS; }
unsigned int IRixAccessible::rixReadSegment(CRixDataTransfer&, void*, unsigned char)
{
    return SDO_ABORT_UNSUPPORTED_ACCESS;
}
unsigned int IRixAccessible::rixInitSegmentedWrite(CRixDataTransfer&) { return SDO_ABORT_UNSUPPORTED_ACCESS; }
unsigned int IRixAccessible::rixWriteSegment(CRixDataTransfer&, void*, unsigned char)
{
    return SDO_ABORT_UNSUPPORTED_ACCESS;
}

CRixServer::CRixServer() : d(std::make_unique<RixServerPrivate>(this))
{
    d->thread = std::make_unique<CRixServerThread>(this);
}

CRixServer::~CRixServer()
{
    stopServerThread();
    d->thread.reset();
    if (isConnected())
        closeSerialConnection();
}

void CRixServer::stopServerThread()
{
    d->stop = true;
    d->thread->requestStop();
    if (d->thread->waitForCompletion(1000))
        return;
    PARLO_LOG(LEVEL_WARN, "RIX: server thread still busy after 1000 ms, waiting on");
    // The body uses this server and its accessible object: never leave it
    // running on them. It ends within a few frame time-outs.
    while (!d->thread->waitForCompletion(1000)) {
    }
}

int CRixServer::openSerialConnection(const char* portName, unsigned int baudRate)
{
    std::lock_guard<std::mutex> lock(d->channelMutex);
    const int rc = RixSerOpenChannel(&d->channel, portName, baudRate);
    if (rc != 0 && rc != RIX_ERR_BUSY)
        d->channel.handle = 0;
    d->connected = d->channel.handle != 0;
    return rc;
}

int CRixServer::closeSerialConnection()
{
    std::lock_guard<std::mutex> lock(d->channelMutex);
    const int rc = RixHwSerCloseChannel(&d->channel);
    d->connected = d->channel.handle != 0;
    return rc;
}

int CRixServer::changeBaudRate(unsigned int baudRate)
{
    std::lock_guard<std::mutex> lock(d->channelMutex);
    if (d->channel.handle == 0)
        return -ZUB_ERR_WRONG_DEVICE_STATE;
    return RixHwSerChangeBaudrate(&d->channel, baudRate);
}

bool CRixServer::isConnected() const { return d->connected; }
void CRixServer::setRixAccessibleObject(IRixAccessible* accessible) { d->accessible = accessible; }
unsigned short CRixServer::frameTimeoutMsecs() const { return d->frameTimeout; }
void CRixServer::setFrameTimeoutMsecs(unsigned short ms) { d->frameTimeout = ms; }
void CRixServer::startServerThread()
{
    d->stop = false;
    d->thread->start();
}

unsigned int CRixServer::readObjDicEntry(void* buffer, unsigned short size, const CObjDicIndex& key)
{
    PARLO_LOG(StackDiag::LEVEL_INFO, "CRixServer::readObjDicEntry 0x%04x 0x%04x", key.index(), key.subIndex());
    if (IRixAccessible* accessible = d->accessible.load())
        return accessible->rixReadObjDicEntry(buffer, size, key);
    if (size >= 4)
        putLe32(static_cast<std::uint8_t*>(buffer), 0x11223344u);
    std::fputs("CRixServer::readObjDicEntry() not implemented\n", stderr);
    return 0;
}

unsigned int CRixServer::writeObjDicEntry(const void* data, unsigned short size, const CObjDicIndex& key)
{
    if (IRixAccessible* accessible = d->accessible.load())
        return accessible->rixWriteObjDicEntry(data, size, key);
    std::fputs("CRixServer::writeObjDicEntry() not implemented\n", stderr);
    return 0;
}

int CRixServer::processRixProtocol()
{
    std::lock_guard<std::recursive_mutex> lock(d->serveMutex);
    const int rc = d->serveOne();
    if (rc == -ZUB_ERR_RS232_TIMEOUT)
        PARLO_LOG(StackDiag::LEVEL_TRACE, "%s %d 0x%04x - %s", "Return code ", rc, -rc, ErrorToString(rc));
    else if (rc < 0)
        PARLO_REPORT_ERROR("Return code ", rc);
    return rc;
}

int RixServerPrivate::serveOne()
{
    char c = 0;
    const int rc = getChar(c);
    if (rc != 0)
        return rc;
    const auto first = static_cast<std::uint8_t>(c);
    if (first >= 0x10 && first <= 0x15)
        return serveFrame(first);
    if (c == 'r' || c == 'w') {
        PARLO_LOG(StackDiag::LEVEL_INFO, "RIX: ASCII Protocol");
        return serveLine(c);
    }
    putChar(Nak);
    return -ZUB_ERR_RS232_UNKNOWN_CMD;
}

int RixServerPrivate::serveFrame(std::uint8_t opcode)
{
    int rc = putChar(Ack);
    if (rc != 0)
        return rc;
    // The whole frame arrives within one frame time-out.
    restartFrameTimer();
    std::uint8_t length = 0;
    rc = readFrameBytes(&length, 1);
    if (rc != 0)
        return rc;
    // Data words and CRC; up to 514 bytes, never wrapped to 8 bits.
    const unsigned int count = 2u * length + 4u;
    std::uint8_t frame[MaxFrameBytes + 2];
    if (count > MaxFrameBytes) {
        // Taken from the line a byte at a time, so that a stop is seen.
        for (unsigned int left = count; left > 0; --left) {
            rc = readFrameBytes(frame, 1);
            if (rc != 0)
                return rc;
        }
        putChar(Nak);
        return -ZUB_ERR_RS232_DLC;
    }
    rc = readFrameBytes(frame, count);
    if (rc != 0)
        return rc;
    const unsigned int dataBytes = count - 2;
    std::uint8_t withCrc[MaxFrameBytes + 2];
    std::memcpy(withCrc, frame, count);
    // The received CRC, low byte first, joins the words as the last word.
    if (frameCrc(opcode, length, withCrc, count) != 0) {
        putChar(Nak);
        return -ZUB_ERR_RS232_CRC;
    }
    static const unsigned int minBytes[] = {4, 5, 4, 8, 0, 1};
    bool tooShort = dataBytes < minBytes[opcode - 0x10];
    if (opcode == 0x15 && !tooShort)
        tooShort = (frame[0] & 0x3Fu) > dataBytes - 1;
    if (tooShort) {
        putChar(Nak);
        return -ZUB_ERR_RS232_DLC;
    }
    rc = putChar(Ack);
    if (rc != 0)
        return rc;
    execute(opcode, frame, dataBytes);
    return sendReply();
}

void RixServerPrivate::execute(std::uint8_t opcode, const std::uint8_t* data, unsigned int bytes)
{
    std::memset(replyData, 0, sizeof replyData);
    const CObjDicIndex key(static_cast<unsigned short>(data[0] | data[1] << 8), bytes > 2 ? data[2] : 0);
    switch (opcode) {
    case 0x10: {
        std::uint8_t value[74] = {};
        putLe32(replyData, q->readObjDicEntry(value, sizeof value, key));
        std::memcpy(replyData + 4, value, 4);
        replyLength = 3;
        break;
    }
    case 0x11:
        putLe32(replyData, q->writeObjDicEntry(data + 4, static_cast<unsigned short>(bytes - 4), key));
        replyLength = 1;
        break;
    case 0x12:
    case 0x13: {
        transfer = CRixDataTransfer();
        transfer.key = key;
        transfer.nodeId = data[3];
        segments = NO_SEGMENTS;
        std::uint32_t code = SDO_ABORT_UNSUPPORTED_ACCESS;
        IRixAccessible* const target = accessible.load();
        if (opcode == 0x12) {
            PARLO_LOG(StackDiag::LEVEL_INFO, "RIX: segmented read init");
            if (target != nullptr)
                code = target->rixInitSegmentedRead(transfer);
        } else {
            transfer.dataSize = le32(data + 4);
            PARLO_LOG(StackDiag::LEVEL_INFO, "segmentedWriteInit() DataSize: %d", int(transfer.dataSize));
            if (target != nullptr)
                code = target->rixInitSegmentedWrite(transfer);
        }
        if (code == 0)
            segments = opcode == 0x12 ? SEGMENTED_READ : SEGMENTED_WRITE;
        putLe32(replyData, code);
        replyLength = 1;
        break;
    }
    case 0x14:
        segmentRead();
        break;
    case 0x15:
        segmentWrite(data);
        break;
    default:
        break;
    }
}

void RixServerPrivate::segmentRead()
{
    PARLO_LOG(StackDiag::LEVEL_INFO, "RIX: segmentedRead() TransferedBytes %d", int(transfer.transferredBytes));
    IRixAccessible* const target = accessible.load();
    if (segments != SEGMENTED_READ || target == nullptr) {
        putLe32(replyData, SDO_ABORT_GENERAL);
        replyLength = 2;
        return;
    }
    const std::uint32_t remaining
        = transfer.dataSize > transfer.transferredBytes ? transfer.dataSize - transfer.transferredBytes : 0;
    const auto n = static_cast<std::uint8_t>(remaining > 63 ? 63 : remaining);
    replyData[4] = static_cast<std::uint8_t>((transfer.toggle ? 0x40 : 0) | (remaining > 63 ? 0x80 : 0) | n);
    const std::uint32_t code = target->rixReadSegment(transfer, replyData + 5, n);
    putLe32(replyData, code);
    if (code == 0) {
        transfer.toggle ^= 1;
        transfer.transferredBytes += n;
    } else {
        replyData[4] &= 0xC0;
        std::memset(replyData + 5, 0, n);
    }
    replyLength = static_cast<std::uint8_t>((code == 0 ? n : 0) / 2 + 2);
}

void RixServerPrivate::segmentWrite(const std::uint8_t* data)
{
    const std::uint8_t control = data[0];
    const std::uint8_t n = control & 0x3F;
    std::uint32_t code = 0;
    IRixAccessible* const target = accessible.load();
    if (segments != SEGMENTED_WRITE || target == nullptr) {
        code = SDO_ABORT_GENERAL;
    } else if (((control >> 6) & 1) != transfer.toggle) {
        PARLO_LOG(LEVEL_WARN, "RixServerPrivate::segmentedWrite() SDO_ABORT_TOGGLE_BIT");
        code = SDO_ABORT_TOGGLE_BIT;
    } else {
        std::uint8_t segment[64];
        std::memcpy(segment, data + 1, n);
        code = target->rixWriteSegment(transfer, segment, n);
        if (code == 0)
            transfer.transferredBytes += n;
    }
    if (segments == SEGMENTED_WRITE)
        transfer.toggle = ((control >> 6) & 1) ^ 1;
    putLe32(replyData, code);
    replyData[4] = control;
    replyLength = 2;
}

int RixServerPrivate::sendReply()
{
    restartFrameTimer();
    int rc = putChar(0x00);
    if (rc != 0)
        return rc;
    // Other characters are ignored, but only until the frame timer runs out.
    for (char c = 0; c != Ack;) {
        rc = getFrameChar(c);
        if (rc != 0)
            return rc;
    }
    const unsigned int bytes = 2u * replyLength + 2u;
    std::uint8_t out[1 + MaxFrameBytes + 2];
    out[0] = replyLength;
    std::memcpy(out + 1, replyData, bytes);
    const std::uint16_t crc = frameCrc(0x00, replyLength, replyData, bytes);
    out[1 + bytes] = static_cast<std::uint8_t>(crc & 0xFF);
    out[2 + bytes] = static_cast<std::uint8_t>(crc >> 8);
    rc = writeBytes(out, bytes + 3);
    if (rc != 0)
        return rc;
    char c = 0;
    rc = getChar(c);
    if (rc != 0)
        return rc;
    return c == Ack ? 0 : -ZUB_ERR_RS232_NO_ACK;
}

int RixServerPrivate::answerLine(int code)
{
    char text[16];
    std::snprintf(text, sizeof text, "e%08X\r", unsigned(code < 0 ? -code : code));
    sendText(text);
    return code < 0 ? code : -code;
}

int RixServerPrivate::serveLine(char first)
{
    std::string line(1, first);
    bool overlong = false;
    for (unsigned int taken = 1;; ++taken) {
        // A line that does not end within its budget is answered as too long;
        // the bytes after it are taken as new requests.
        if (taken > LineByteBudget)
            return answerLine(-ZUB_ERR_RS232_DLC);
        char c = 0;
        const int rc = getLineChar(c);
        if (rc != 0)
            return rc;
        if (!overlong)
            line.push_back(c);
        if (c == '\r' || c == '\n')
            break;
        if (line.size() > MaxLineLength)
            overlong = true;
    }
    if (overlong)
        return answerLine(-ZUB_ERR_RS232_DLC);

    const bool isRead = first == 'r';
    if (line.size() < (isRead ? 10u : 13u))
        return answerLine(-ZUB_ERR_RS232_DLC);
    long long number = 0;
    std::size_t end = 0;
    if (!parseNumber(line, 1, 16, number, end) || end != 9 || number < 0)
        return answerLine(-ZUB_ERR_RS232_PROTOCOL);
    const auto v = static_cast<std::uint32_t>(number);
    const CObjDicIndex key(static_cast<unsigned short>(v >> 8), static_cast<unsigned char>(v & 0xFF));

    if (isRead) {
        const char format = line[9] == ':' ? line[10] : 'h';
        if (format != 'd' && format != 'h' && format != 'u')
            return answerLine(-ZUB_ERR_RS232_PROTOCOL);
        std::uint8_t buffer[74] = {};
        const unsigned int abort = q->readObjDicEntry(buffer, sizeof buffer, key);
        if (abort != 0)
            return answerLine(convAbortToErrCode(abort));
        const std::uint32_t value = le32(buffer);
        char text[16];
        if (format == 'd')
            std::snprintf(text, sizeof text, "%d\r", static_cast<std::int32_t>(value));
        else if (format == 'h')
            std::snprintf(text, sizeof text, "%08x\r", value);
        else
            std::snprintf(text, sizeof text, "%u\r", value);
        return sendText(text);
    }

    const char format = line[10];
    if (format != 'd' && format != 'h')
        return answerLine(-ZUB_ERR_RS232_PROTOCOL);
    if (!parseNumber(line, 11, format == 'd' ? 10 : 16, number, end) || end != line.size() - 1)
        return answerLine(-ZUB_ERR_RS232_PROTOCOL);
    if (format == 'h' && number < 0)
        return answerLine(-ZUB_ERR_RS232_PROTOCOL);
    std::uint8_t data[4];
    putLe32(data, static_cast<std::uint32_t>(number));
    const unsigned int abort = q->writeObjDicEntry(data, 4, key);
    if (abort != 0)
        return answerLine(convAbortToErrCode(abort));
    return sendText("o\r");
}

} // namespace Zub
