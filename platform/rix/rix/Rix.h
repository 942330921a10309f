/* Serial channels: raw 8N1 lines without flow control, reads with
 * time-outs and full writes. Usable from C and C++. */
#ifndef RIX_RIX_H
#define RIX_RIX_H

#include <stddef.h>
#include <stdint.h>

#include "rix/rix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes (0 is success). */
#define RIX_ERR_IO (-5)           /* read or write failed, line hung up */
#define RIX_ERR_BAD_HANDLE (-9)   /* channel not open */
#define RIX_ERR_INVALID (-22)     /* null argument or unknown baud rate */
#define RIX_ERR_BUSY (-517)       /* channel already open */
#define RIX_ERR_TIMEOUT (-577)    /* nothing arrived in time */

/* One serial line. 256 bytes; the caller owns three fields and the library
 * never writes them: the baud rate at offset 0, the port name at offset 16
 * (64 bytes, NUL-filled; a name of 64 bytes has no NUL) and the time-out of
 * device transfers in ms at offset 248. The rest is the library's. */
typedef struct RixBusRecord {
    uint32_t baudRate;        /* offset 0, caller */
    uint8_t reserved0[12];
    char portName[64];        /* offset 16, caller */
    int32_t handle;           /* non-zero while open */
    int32_t fd;
    uint32_t channelBaudRate; /* the rate the open line runs at */
    uint8_t reserved1[156];
    uint32_t timeoutMs;       /* offset 248, caller */
    uint8_t reserved2[4];
} RixBusRecord;

#ifdef __cplusplus
#define RIX_STATIC_ASSERT static_assert
#else
#define RIX_STATIC_ASSERT _Static_assert
#endif
RIX_STATIC_ASSERT(sizeof(RixBusRecord) == 256, "RixBusRecord is 256 bytes");
RIX_STATIC_ASSERT(offsetof(RixBusRecord, baudRate) == 0, "caller field at 0");
RIX_STATIC_ASSERT(offsetof(RixBusRecord, portName) == 16, "caller field at 16");
RIX_STATIC_ASSERT(sizeof(((RixBusRecord*)0)->portName) == 64, "port name of 64 bytes");
RIX_STATIC_ASSERT(offsetof(RixBusRecord, handle) >= 80, "library fields behind the port name");
RIX_STATIC_ASSERT(offsetof(RixBusRecord, reserved1) + 156 == 248, "library fields before the time-out");
RIX_STATIC_ASSERT(offsetof(RixBusRecord, timeoutMs) == 248, "caller field at 248");

/* Opens the port raw 8N1 at one of the standard rates (50 to 4000000). */
RIX_EXPORT int RixSerOpenChannel(RixBusRecord* rec, const char* portName, unsigned int baudRate);
RIX_EXPORT int RixHwSerCloseChannel(RixBusRecord* rec);
RIX_EXPORT int RixHwSerChangeBaudrate(RixBusRecord* rec, unsigned int baudRate);
/* Waits without limit for one character. */
RIX_EXPORT int RixHwSerGetChar(RixBusRecord* rec, char* c);
RIX_EXPORT int RixHwSerGetCharTimeout(RixBusRecord* rec, char* c, uint64_t timeoutMs);
/* Reads exactly count bytes before the time-out runs out. A time-out of 0
 * takes what has already arrived and waits for nothing more. */
RIX_EXPORT int RixHwSerRead(RixBusRecord* rec, void* buffer, unsigned int count, uint64_t timeoutMs);
/* Drops every byte that has arrived and was not read yet. */
RIX_EXPORT int RixHwSerDiscardInput(RixBusRecord* rec);
RIX_EXPORT int RixHwSerPutChar(RixBusRecord* rec, char c);
/* Writes all count bytes. */
RIX_EXPORT int RixHwBufWr(RixBusRecord* rec, const void* buffer, unsigned int count);

#ifdef __cplusplus
}
#endif

#endif
