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

/* One channel. 256 bytes; the fields at offsets 0, 16 and 248 belong to the
 * caller and the library never touches them. */
typedef struct RixBusRecord {
    uint8_t userHead[16];     /* offset 0 */
    uint8_t userData[16];     /* offset 16 */
    int32_t handle;           /* non-zero while open */
    int32_t fd;
    uint32_t baudRate;
    uint8_t reserved[204];
    uint8_t userTail[8];      /* offset 248 */
} RixBusRecord;

#ifdef __cplusplus
static_assert(sizeof(RixBusRecord) == 256, "RixBusRecord is 256 bytes");
static_assert(offsetof(RixBusRecord, userData) == 16, "caller field at 16");
static_assert(offsetof(RixBusRecord, userTail) == 248, "caller field at 248");
#else
_Static_assert(sizeof(RixBusRecord) == 256, "RixBusRecord is 256 bytes");
_Static_assert(offsetof(RixBusRecord, userData) == 16, "caller field at 16");
_Static_assert(offsetof(RixBusRecord, userTail) == 248, "caller field at 248");
#endif

/* Opens the port raw 8N1 at one of the standard rates (50 to 4000000). */
RIX_EXPORT int RixSerOpenChannel(RixBusRecord* rec, const char* portName, unsigned int baudRate);
RIX_EXPORT int RixHwSerCloseChannel(RixBusRecord* rec);
RIX_EXPORT int RixHwSerChangeBaudrate(RixBusRecord* rec, unsigned int baudRate);
/* Waits without limit for one character. */
RIX_EXPORT int RixHwSerGetChar(RixBusRecord* rec, char* c);
RIX_EXPORT int RixHwSerGetCharTimeout(RixBusRecord* rec, char* c, uint64_t timeoutMs);
/* Reads exactly count bytes before the time-out runs out. */
RIX_EXPORT int RixHwSerRead(RixBusRecord* rec, void* buffer, unsigned int count, uint64_t timeoutMs);
RIX_EXPORT int RixHwSerPutChar(RixBusRecord* rec, char c);
/* Writes all count bytes. */
RIX_EXPORT int RixHwBufWr(RixBusRecord* rec, const void* buffer, unsigned int count);

#ifdef __cplusplus
}
#endif

#endif
