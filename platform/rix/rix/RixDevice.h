/* Devices on a serial line: opening the line a bus record names, finding a
 * device, and reading and writing its objects with the binary frames of the
 * serial object-access protocol (handshake, CRC-16/XMODEM). Usable from C and
 * C++.
 *
 * Results: 0 or more is success. Negative results are the channel codes of
 * rix/Rix.h, RIX_ERR_NO_ACK when an acknowledge is missing or wrong, the
 * protocol codes below, or a CiA 301 abort code that the device answered,
 * negated (an object that does not exist gives -0x06020000). RixErrorToString
 * gives the text of each. Calls on one line must not overlap. */
#ifndef RIX_RIXDEVICE_H
#define RIX_RIXDEVICE_H

#include <stddef.h>
#include <stdint.h>

#include "rix/Rix.h"
#include "rix/rix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RIX_ERR_PROTOCOL (-579) /* a reply that breaks the protocol */
#define RIX_ERR_CRC (-580)      /* a reply with a wrong CRC */
#define RIX_ERR_NO_ACK (-583)   /* no "O" where one is due ("F" or other) */
#define RIX_ERR_LENGTH (-584)   /* a reply of impossible length */
#define RIX_ERR_NO_DEVICE (-6)  /* no port left to search */

/* The object 1000h sub 0 that RixConnectToDevice reads on every line. */
#define RIX_DEVICE_TYPE_INDEX 0x1000

/* Colon-separated port paths that RixConnectToDevice searches after the
 * record's own port. Unset: the USB serial ports, /dev/ttyUSB* then
 * /dev/ttyACM*, each in name order. */
#define RIX_SEARCH_PORTS_VARIABLE "RIX_SEARCH_PORTS"

/* One device on a line. 32 bytes. A record holding only its bus-record
 * pointer (the rest zero) reaches the device on the record's open line with
 * the record's time-out. */
typedef struct RixDev {
    RixBusRecord* bus;  /* offset 0: the line */
    uint8_t nodeId;     /* sent in every request; 0 for a point-to-point line */
    uint8_t reserved0[3];
    uint32_t found;     /* offset 12: non-zero once RixConnectToDevice found it */
    uint32_t timeoutMs; /* 0: the record's time-out */
    uint8_t reserved1[12];
} RixDev;

#ifdef __cplusplus
static_assert(sizeof(RixDev) == 32, "RixDev is 32 bytes");
static_assert(offsetof(RixDev, found) == 12, "device word at 12");
#else
_Static_assert(sizeof(RixDev) == 32, "RixDev is 32 bytes");
_Static_assert(offsetof(RixDev, found) == 12, "device word at 12");
#endif

/* Opens the record's port (at most 64 bytes of its name are read) at its
 * baud rate; a line already open is closed and opened again. 0: open. */
RIX_EXPORT int RixBusOpen(RixBusRecord* rec);
/* Closes the line; 0 also when it was not open. */
RIX_EXPORT int RixBusClose(RixBusRecord* rec);

/* Finds a device that answers a read of 1000h sub 0 and keeps its line open
 * in rec: first on the record's own port, then (unless ownPortOnly) on each
 * port of RIX_SEARCH_PORTS_VARIABLE. Every port is opened at baudRate (0: the
 * record's) and asked with the time-out timeoutMs (0: the record's). On
 * success dev names the record, the node and the time-out, and 0 is returned;
 * otherwise the line is closed and the last port's error (RIX_ERR_NO_DEVICE
 * when no port could be opened) is returned. */
RIX_EXPORT int RixConnectToDevice(RixBusRecord* rec, uint8_t nodeId, unsigned int baudRate,
                                  unsigned int timeoutMs, RixDev* dev, int ownPortOnly);

/* Reads up to 32 bits of an object into *value; 0 on success. */
RIX_EXPORT int RixDevReadObject(RixDev* dev, uint16_t index, uint8_t subIndex, uint32_t* value);
/* Reads an object in segments into buffer, at most size bytes of it; returns
 * the number of bytes stored. */
RIX_EXPORT int RixDevReadLargeObject(RixDev* dev, uint16_t index, uint8_t subIndex, void* buffer,
                                     uint16_t size);
/* Writes 32 bits; an 8- or 16-bit object takes its low part. 0 on success. */
RIX_EXPORT int RixDevWriteObject(RixDev* dev, uint16_t index, uint8_t subIndex, uint32_t value);

/* The text of a result; never null. */
RIX_EXPORT const char* RixErrorToString(int code);

#ifdef __cplusplus
}
#endif

#endif
