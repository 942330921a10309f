/* In-process virtual CAN network behind the stand-in vendor CAN libraries.
 * Interfaces (boards, devices, modules) are added by tests; a stand-in opens
 * a port on one of them. A frame sent on a port reaches every other open port
 * whose line is up (not the sender, as on a real bus) and the capture list.
 * Thread-safe: sends and reads on one port may run at once.
 *
 * Results: 0 success; VCAN_NOT_FOUND unknown or removed interface or port;
 * VCAN_IN_USE interface already open; VCAN_PARAM null pointer or bad value;
 * VCAN_TIMEOUT nothing within the wait; VCAN_FULL transmit buffer full. */
#ifndef ORLIX_VIRTUAL_CAN_NET_H
#define ORLIX_VIRTUAL_CAN_NET_H

#include "platform/can/net/vcan_net_export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VCAN_OK = 0,
    VCAN_NOT_FOUND = -1,
    VCAN_IN_USE = -2,
    VCAN_PARAM = -3,
    VCAN_TIMEOUT = -4,
    VCAN_FULL = -5
};

/* Kinds of interface: which stand-in sees it. */
enum { VCAN_KIND_VCI2 = 2, VCAN_KIND_VCI3 = 3, VCAN_KIND_SYSTEC = 4 };

typedef struct vcan_frame
{
    uint32_t id;      /* identifier, bits 0-28 */
    uint8_t extended; /* 29-bit identifier */
    uint8_t remote;   /* remote frame */
    uint8_t len;      /* 0 to 8 */
    uint8_t data[8];
} vcan_frame;

typedef struct vcan_identity
{
    int kind;
    char hwid[32];        /* unique hardware id / serial text */
    char description[64]; /* device or product text */
    uint32_t number;      /* board index, module number */
    uint32_t type;        /* board type, product code */
    uint32_t serial;
} vcan_identity;

/* --- Control API for tests --------------------------------------------- */

/* Removes every interface and port, forced result and dialog answer. */
VCAN_NET_EXPORT void vcanReset(void);
/* Adds an interface; returns its object id (1, 2, ...) or VCAN_PARAM. */
VCAN_NET_EXPORT int64_t vcanAddInterface(const vcan_identity* identity);
/* Removes (unplugs) an interface; its open port stops carrying frames. */
VCAN_NET_EXPORT int vcanRemoveInterface(const char* hwid);
/* Plugs a removed interface back in under a new object id; returns it. */
VCAN_NET_EXPORT int64_t vcanReplugInterface(const char* hwid);
/* Answer of the next selection dialogs: choose the interface at position
 * index of its kind (0 first), or cancel when index is negative. */
VCAN_NET_EXPORT void vcanSetDialogAnswer(int index);
VCAN_NET_EXPORT int vcanDialogAnswer(void);
/* The next count calls of the named stand-in function return result without
 * doing anything. */
VCAN_NET_EXPORT void vcanForceResult(const char* function, int64_t result, int count);
/* For stand-ins: 1 and the result when one is forced for function, else 0. */
VCAN_NET_EXPORT int vcanTakeForcedResult(const char* function, int64_t* result);
/* Bus-off: the port of that interface sends and receives nothing, its
 * transmit buffer fills; the status word is what the stand-in reports. */
VCAN_NET_EXPORT int vcanSetBusOff(const char* hwid, int busOff);
VCAN_NET_EXPORT int vcanSetStatusWord(const char* hwid, uint32_t status);
/* A frame from outside to every open port. */
VCAN_NET_EXPORT int vcanInject(const vcan_frame* frame);
/* The oldest frame sent by any port, waiting up to waitMs. */
VCAN_NET_EXPORT int vcanCapture(vcan_frame* frame, uint32_t waitMs);
VCAN_NET_EXPORT void vcanClearCapture(void);
/* Frames sent by any port are also handed to this hook (null clears it), on
 * the sending thread; a test bridge uses it. */
typedef void (*vcan_send_hook)(const vcan_frame* frame, void* context);
VCAN_NET_EXPORT void vcanSetSendHook(vcan_send_hook hook, void* context);

/* --- Stand-in API -------------------------------------------------------- */

/* Interfaces of a kind in order of adding; index beyond the last: NOT_FOUND. */
VCAN_NET_EXPORT int vcanInterfaceAt(int kind, int index, vcan_identity* identity, int64_t* objectId);
VCAN_NET_EXPORT int vcanFindInterface(const char* hwid, int64_t* objectId);
VCAN_NET_EXPORT int vcanInterfaceById(int64_t objectId, vcan_identity* identity);
/* A counter that changes whenever an interface is added or removed. */
VCAN_NET_EXPORT uint32_t vcanListGeneration(void);
/* Opens the one port of an interface with receive and transmit capacities. */
VCAN_NET_EXPORT int vcanPortOpen(int64_t objectId, uint32_t rxCapacity, uint32_t txCapacity, int* port);
VCAN_NET_EXPORT int vcanPortClose(int port);
/* Sends; waits up to waitMs for room while the line is off (bus-off). */
VCAN_NET_EXPORT int vcanPortSend(int port, const vcan_frame* frame, uint32_t waitMs);
/* Receives; *overrun is set when frames were dropped before this one since
 * the last report (then cleared). */
VCAN_NET_EXPORT int vcanPortReceive(int port, vcan_frame* frame, uint32_t waitMs, int* overrun);
/* Dropped-frame flag without reading (cleared by the read). */
VCAN_NET_EXPORT int vcanPortOverrun(int port);
VCAN_NET_EXPORT int vcanPortStatus(int port, uint32_t* status, int* busOff);
/* Number of frames waiting in the port's receive queue. */
VCAN_NET_EXPORT int vcanPortPending(int port, uint32_t* count);

#ifdef __cplusplus
}
#endif

#endif
