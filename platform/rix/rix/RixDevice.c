/* Object access on a serial line: the client side of the binary frames. */
#define _DEFAULT_SOURCE
#include "rix/RixDevice.h"

#include <glob.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>

#define ACK 'O'
#define NAK 'F'
#define REPLY_OPCODE 0x00
#define OP_READ 0x10
#define OP_WRITE 0x11
#define OP_SEGMENTED_READ_INIT 0x12
#define OP_SEGMENT_READ 0x14
#define DEFAULT_TIMEOUT_MS 200u
/* Length byte 255: 256 data words and the CRC. */
#define MAX_REPLY_BYTES (2 * 256 + 2)

static uint32_t le32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

static uint16_t crcByte(uint16_t crc, uint8_t byte)
{
    crc ^= (uint16_t)(byte << 8);
    for (int i = 0; i < 8; ++i)
        crc = (crc & 0x8000) ? (uint16_t)((crc << 1) ^ 0x1021) : (uint16_t)(crc << 1);
    return crc;
}

/* CRC-16/XMODEM over the words of a frame, each fed high byte first: the
 * opcode with the length byte, then the data words, which travel low byte
 * first. Over a received frame with its CRC word the result is 0. */
static uint16_t frameCrc(uint8_t opcode, uint8_t length, const uint8_t* data, unsigned int bytes)
{
    uint16_t crc = crcByte(crcByte(0, opcode), length);
    for (unsigned int i = 0; i + 1 < bytes; i += 2)
        crc = crcByte(crcByte(crc, data[i + 1]), data[i]);
    return crc;
}

static uint64_t transferTimeout(const RixDev* dev)
{
    if (dev->timeoutMs != 0)
        return dev->timeoutMs;
    return dev->bus->timeoutMs != 0 ? dev->bus->timeoutMs : DEFAULT_TIMEOUT_MS;
}

/* 0 when the expected character came; RIX_ERR_NO_ACK for another one. */
static int expectChar(RixBusRecord* rec, char expected, int otherCode, uint64_t timeoutMs)
{
    char c = 0;
    int rc = RixHwSerGetCharTimeout(rec, &c, timeoutMs);
    if (rc != 0)
        return rc;
    return c == expected ? 0 : otherCode;
}

/* One request and its reply. data holds whole words (bytes is even, at
 * least 2). On success the reply's data words are in reply (room for
 * MAX_REPLY_BYTES) and their byte count in *replyBytes. */
static int exchange(RixDev* dev, uint8_t opcode, const uint8_t* data, unsigned int bytes,
                    uint8_t* reply, unsigned int* replyBytes)
{
    RixBusRecord* rec = dev->bus;
    if (rec == NULL)
        return RIX_ERR_INVALID;
    if (rec->handle == 0)
        return RIX_ERR_BAD_HANDLE;
    const uint64_t timeout = transferTimeout(dev);
    /* Bytes left over from an exchange that failed half-way would be taken
     * for this one's answers. */
    tcflush(rec->fd, TCIFLUSH);

    int rc = RixHwSerPutChar(rec, (char)opcode);
    if (rc == 0)
        rc = expectChar(rec, ACK, RIX_ERR_NO_ACK, timeout);
    if (rc != 0)
        return rc;

    uint8_t frame[1 + 2 * 256 + 2];
    const uint8_t length = (uint8_t)(bytes / 2 - 1);
    frame[0] = length;
    memcpy(frame + 1, data, bytes);
    const uint16_t crc = frameCrc(opcode, length, data, bytes);
    frame[1 + bytes] = (uint8_t)(crc & 0xFF);
    frame[2 + bytes] = (uint8_t)(crc >> 8);
    rc = RixHwBufWr(rec, frame, bytes + 3);
    if (rc == 0)
        rc = expectChar(rec, ACK, RIX_ERR_NO_ACK, timeout);
    if (rc == 0)
        rc = expectChar(rec, (char)REPLY_OPCODE, RIX_ERR_PROTOCOL, timeout);
    if (rc == 0)
        rc = RixHwSerPutChar(rec, ACK);
    if (rc != 0)
        return rc;

    uint8_t replyLength = 0;
    rc = RixHwSerRead(rec, &replyLength, 1, timeout);
    if (rc != 0)
        return rc;
    const unsigned int count = 2u * replyLength + 4u;
    rc = RixHwSerRead(rec, reply, count, timeout);
    if (rc != 0)
        return rc;
    if (frameCrc(REPLY_OPCODE, replyLength, reply, count) != 0) {
        RixHwSerPutChar(rec, NAK);
        return RIX_ERR_CRC;
    }
    rc = RixHwSerPutChar(rec, ACK);
    if (rc != 0)
        return rc;
    *replyBytes = count - 2;
    return 0;
}

/* The abort code that leads a reply, negated; 0 for success. */
static int replyCode(const uint8_t* reply, unsigned int bytes, unsigned int minimum)
{
    if (bytes < minimum)
        return RIX_ERR_LENGTH;
    const uint32_t code = le32(reply);
    if (code > 0x7FFFFFFFu)
        return RIX_ERR_PROTOCOL; /* no abort code has its top bit set */
    return -(int)code;
}

static void putAddress(uint8_t* request, const RixDev* dev, uint16_t index, uint8_t subIndex)
{
    request[0] = (uint8_t)(index & 0xFF);
    request[1] = (uint8_t)(index >> 8);
    request[2] = subIndex;
    request[3] = dev->nodeId;
}

/* One exchange whose reply leads with an abort code: that code, negated,
 * or 0 with at least minimum reply bytes in reply. */
static int transact(RixDev* dev, uint8_t opcode, const uint8_t* data, unsigned int bytes, unsigned int minimum,
                    uint8_t* reply, unsigned int* replyBytes)
{
    int rc = exchange(dev, opcode, data, bytes, reply, replyBytes);
    return rc == 0 ? replyCode(reply, *replyBytes, minimum) : rc;
}

int RixDevReadObject(RixDev* dev, uint16_t index, uint8_t subIndex, uint32_t* value)
{
    if (dev == NULL || value == NULL)
        return RIX_ERR_INVALID;
    uint8_t request[4];
    putAddress(request, dev, index, subIndex);
    uint8_t reply[MAX_REPLY_BYTES];
    unsigned int bytes = 0;
    const int rc = transact(dev, OP_READ, request, sizeof request, 8, reply, &bytes);
    if (rc == 0)
        *value = le32(reply + 4);
    return rc;
}

int RixDevWriteObject(RixDev* dev, uint16_t index, uint8_t subIndex, uint32_t value)
{
    if (dev == NULL)
        return RIX_ERR_INVALID;
    /* Four bytes without a size: the device's entry takes what it holds. */
    uint8_t request[8];
    putAddress(request, dev, index, subIndex);
    putLe32(request + 4, value);
    uint8_t reply[MAX_REPLY_BYTES];
    unsigned int bytes = 0;
    return transact(dev, OP_WRITE, request, sizeof request, 4, reply, &bytes);
}

int RixDevReadLargeObject(RixDev* dev, uint16_t index, uint8_t subIndex, void* buffer, uint16_t size)
{
    if (dev == NULL || (buffer == NULL && size > 0))
        return RIX_ERR_INVALID;
    uint8_t request[4];
    putAddress(request, dev, index, subIndex);
    uint8_t reply[MAX_REPLY_BYTES];
    unsigned int bytes = 0;
    int rc = transact(dev, OP_SEGMENTED_READ_INIT, request, sizeof request, 4, reply, &bytes);
    if (rc != 0)
        return rc;

    uint8_t* out = (uint8_t*)buffer;
    unsigned int stored = 0;
    unsigned int toggle = 0;
    /* Segments up to the end of the object or until the buffer is full; the
     * next initiate starts the device's transfer afresh. */
    while (stored < size) {
        const uint8_t unused[2] = {0, 0};
        rc = transact(dev, OP_SEGMENT_READ, unused, sizeof unused, 6, reply, &bytes);
        if (rc != 0)
            return rc;
        const uint8_t control = reply[4];
        const unsigned int n = control & 0x3Fu;
        const int more = (control & 0x80u) != 0;
        if (5u + n > bytes)
            return RIX_ERR_LENGTH;
        if (((control >> 6) & 1u) != toggle || (n == 0 && more))
            return RIX_ERR_PROTOCOL;
        const unsigned int take = n < size - stored ? n : size - stored;
        memcpy(out + stored, reply + 5, take);
        stored += take;
        toggle ^= 1u;
        if (!more)
            break;
    }
    return (int)stored;
}

/* ---- the line ------------------------------------------------------------ */

/* The record's port name as a C string; at most 64 bytes are read. */
static void portNameOf(const RixBusRecord* rec, char name[65])
{
    memcpy(name, rec->portName, 64);
    name[64] = '\0';
}

int RixBusOpen(RixBusRecord* rec)
{
    if (rec == NULL)
        return RIX_ERR_INVALID;
    char name[65];
    portNameOf(rec, name);
    if (name[0] == '\0')
        return RIX_ERR_INVALID;
    if (rec->handle != 0)
        RixHwSerCloseChannel(rec);
    return RixSerOpenChannel(rec, name, rec->baudRate);
}

int RixBusClose(RixBusRecord* rec)
{
    if (rec == NULL)
        return RIX_ERR_INVALID;
    return rec->handle != 0 ? RixHwSerCloseChannel(rec) : 0;
}

struct Search {
    RixBusRecord* rec;
    RixDev* dev;
    unsigned int baudRate;
    int opened; /* some port opened */
    int result;
};

/* 1 when the device answered on path; the line then stays open. */
static int probe(struct Search* s, const char* path)
{
    if (RixSerOpenChannel(s->rec, path, s->baudRate) != 0)
        return 0;
    s->opened = 1;
    uint32_t deviceType = 0;
    s->result = RixDevReadObject(s->dev, RIX_DEVICE_TYPE_INDEX, 0, &deviceType);
    if (s->result == 0)
        return 1;
    RixHwSerCloseChannel(s->rec);
    return 0;
}

static int probeList(struct Search* s, const char* ownPort)
{
    const char* list = getenv(RIX_SEARCH_PORTS_VARIABLE);
    if (list != NULL) {
        char* copy = strdup(list);
        if (copy == NULL)
            return 0;
        int found = 0;
        char* rest = copy;
        for (char* path = strsep(&rest, ":"); path != NULL && !found; path = strsep(&rest, ":")) {
            if (path[0] != '\0' && strcmp(path, ownPort) != 0)
                found = probe(s, path);
        }
        free(copy);
        return found;
    }
    static const char* const patterns[] = {"/dev/ttyUSB*", "/dev/ttyACM*"};
    for (size_t p = 0; p < sizeof patterns / sizeof patterns[0]; ++p) {
        glob_t matches;
        if (glob(patterns[p], 0, NULL, &matches) != 0)
            continue;
        int found = 0;
        for (size_t i = 0; i < matches.gl_pathc && !found; ++i) {
            if (strcmp(matches.gl_pathv[i], ownPort) != 0)
                found = probe(s, matches.gl_pathv[i]);
        }
        globfree(&matches);
        if (found)
            return 1;
    }
    return 0;
}

int RixConnectToDevice(RixBusRecord* rec, uint8_t nodeId, unsigned int baudRate, unsigned int timeoutMs,
                       RixDev* dev, int ownPortOnly)
{
    if (rec == NULL || dev == NULL)
        return RIX_ERR_INVALID;
    if (rec->handle != 0)
        RixHwSerCloseChannel(rec);
    memset(dev, 0, sizeof *dev);
    dev->bus = rec;
    dev->nodeId = nodeId;
    dev->timeoutMs = timeoutMs;

    struct Search s = {rec, dev, baudRate != 0 ? baudRate : rec->baudRate, 0, RIX_ERR_NO_DEVICE};
    char ownPort[65];
    portNameOf(rec, ownPort);
    int found = ownPort[0] != '\0' && probe(&s, ownPort);
    if (!found && !ownPortOnly)
        found = probeList(&s, ownPort);
    if (found) {
        dev->found = 1;
        return 0;
    }
    return s.opened ? s.result : RIX_ERR_NO_DEVICE;
}
