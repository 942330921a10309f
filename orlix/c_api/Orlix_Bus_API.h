/*
 * The bus C API of the Orlix SDK: opens and closes a device configuration,
 * starts and stops communication, hands out queued events, reaches single
 * devices and their object dictionaries, converts time values, and keeps the
 * calling thread's last-error text that every Orlix C API fills.
 *
 * Results: 0 for success or a negated SDK error code (OXB_GetErrMsg gives its
 * text); OXB_IsSimulated answers 1 or 0 and OXB_GetNodeId the node id in
 * the result itself. A failing call leaves a text in the calling thread's
 * last-error string (read it with OXB_GetExtendedLastErrorString on the same
 * thread) and writes no out-parameter. Test for a negative result first.
 *
 * What the caller keeps to:
 * - OXB_Open, OXB_Start, OXB_Stop and OXB_Close are called from one thread.
 *   The other functions may be called from any thread, also during an
 *   OXB_Close or OXB_Open: such a call ends before the configuration goes, or
 *   waits until the close or the open is done.
 * - Handles are valid from the OXB_Open that built their objects to the next
 *   OXB_Close or OXB_Open; afterwards they give -22.
 * - Text out-parameters follow one copy rule: at most `size` bytes are
 *   written; a shorter text is followed by zero bytes up to `size`; a text of
 *   `size` bytes or more fills the buffer without a terminating zero (pass a
 *   buffer one byte longer than you let the function fill). A null buffer is
 *   accepted with size 0 only; a negative size is refused (-22).
 * - Null out-pointers, folders and messages are refused with -22; nothing is
 *   written and nothing else happens then.
 *
 * Logging: the first call of a process to any Orlix C API function that may
 * log (whichever of the C API libraries it goes to, OXB_Open or not) sets up
 * logging once: from <documents>/Orlix/diaglogger.properties, a log4cplus
 * property file, when that file can be read, else from the built-in
 * configuration, which shows only the warnings and errors of the logger
 * "DiagLogger" on stderr and keeps every other logger silent.
 */
#ifndef ORLIX_BUS_API_H
#define ORLIX_BUS_API_H

#include <stdint.h>

#include "orlix/c_api/Orlix_C_Types.h"
#include "orlix/c_api/Orlix_Bus_API_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Life cycle -------------------------------------------------------- */

/*
 * Opens the configuration folder `configFolder` (it holds
 * "device_properties.xml") and builds its buses, devices and channels. A
 * configuration that is still open is closed first; a second OXB_Open is how
 * a client switches configurations. `pluginSearchPath` (or null) is one more
 * folder to load plug-ins from. A plug-in named in the configuration's
 * "PluginList" that is in no plug-in folder or does not load is skipped: the
 * opening goes on without it and logs one warning that names it and says
 * why (the built-in logging shows it on stderr); an entry whose type only
 * that plug-in provides then fails the opening with -515.
 * 0; -20 when the folder is not a directory and -2 when it holds no
 * "device_properties.xml" (an open configuration then stays open and
 * usable); -521 when a plug-in, building a device, reports that a library
 * the device needs cannot be loaded; -515 for a configuration error; both
 * with the error's text as the last-error string. A value that does not
 * convert or lies outside what its key allows names the entry, the key and
 * the text found, and a file nested deeper than 100 levels names the file.
 */
ORLIX_BUS_API_EXPORT long OXB_Open(const char* configFolder,
                                   const char* pluginSearchPath) ORLIX_C_NOEXCEPT;

/*
 * Disconnects every device and bus and discards the configuration; every
 * handle obtained before becomes invalid. 0, or a negative code.
 */
ORLIX_BUS_API_EXPORT long OXB_Close(void) ORLIX_C_NOEXCEPT;

/*
 * Connects buses, devices and channels, requests the communication state
 * START and returns after one more second. 0, or a negative code; a CAN
 * controller that cannot be opened gives its driver's code, with a
 * last-error text that names the bus and the controller.
 */
ORLIX_BUS_API_EXPORT long OXB_Start(void) ORLIX_C_NOEXCEPT;

/*
 * Requests the communication state SET_PREOPERATIONAL; everything stays
 * connected and OXB_Start may follow again. 0, or a negative code.
 */
ORLIX_BUS_API_EXPORT long OXB_Stop(void) ORLIX_C_NOEXCEPT;

/* ---- Errors and logging ------------------------------------------------ */

/*
 * Replaces the calling thread's last-error string with a copy of `text`. The
 * other Orlix C APIs report their failures through it. A null text changes
 * nothing.
 */
ORLIX_BUS_API_EXPORT void OXB_SetLastErrorString(const char* text) ORLIX_C_NOEXCEPT;

/*
 * Copies the calling thread's last-error string into `buffer` by the copy
 * rule; the string stays as it is. A thread that never failed reads an
 * empty text. 0; -22 for a buffer that cannot be written (the string is kept).
 */
ORLIX_BUS_API_EXPORT long OXB_GetExtendedLastErrorString(char* buffer,
                                                         int32_t size) ORLIX_C_NOEXCEPT;

/*
 * Copies the text of the result code `code` (negative or its magnitude, both
 * give the same text) into `buffer` by the copy rule. 0; -22 for a buffer
 * that cannot be written.
 */
ORLIX_BUS_API_EXPORT long OXB_GetErrMsg(int32_t code, char* buffer,
                                        int32_t size) ORLIX_C_NOEXCEPT;

/*
 * Writes `message` as an INFO record on the logger "CApiLogger". 0; -22 for a
 * null message; -515 when logging fails.
 */
ORLIX_BUS_API_EXPORT long OXB_Log(const char* message) ORLIX_C_NOEXCEPT;

/* ---- Events ------------------------------------------------------------ */

/*
 * Takes the oldest queued event, never waiting: `eventId` its kind (1
 * communication state, 2 data link, 4 error, 5 emergency, 6 guarding or
 * heartbeat; always 0 to 15), `data` its data word, both reserved values 0.
 * 0; -11 when no event is queued (nothing written).
 */
ORLIX_BUS_API_EXPORT long OXB_ReadEvent(int32_t* eventId, int32_t* data, int32_t* reserved1,
                                        int32_t* reserved2) ORLIX_C_NOEXCEPT;

/*
 * As OXB_ReadEvent, and also: `device` the handle of the device that raised
 * an event of kind 1, 5 or 6 (0 for a bus and for every other kind), usable in
 * the device functions below; the event's text copied into `text` by the
 * copy rule. `text` may be null, whatever `textSize`; then no text is made.
 * 0; -11 when no event is queued (nothing written).
 */
ORLIX_BUS_API_EXPORT long OXB_ReadEventEx(int32_t* eventId, dev_hdl* device, int32_t* data,
                                          int32_t* reserved, char* text,
                                          int32_t textSize) ORLIX_C_NOEXCEPT;

/* ---- Device access ------------------------------------------------------
 *
 * `device` is the handle of an object that is a device: a device handle from
 * OXB_ReadEventEx, or a pump, valve, axis, axis-system or I/O-device handle
 * of the other C APIs whose object is a device. Any other value (0, a handle
 * kept past OXB_Close, a channel handle) gives -22 with the last-error string
 * "Invalid device handle parameter".
 */

/* Copies the device's name into `buffer` by the copy rule. 0. */
ORLIX_BUS_API_EXPORT long OXB_GetDevName(dev_hdl device, char* buffer,
                                         int32_t size) ORLIX_C_NOEXCEPT;

/*
 * The CANopen node id of the device (1 to 127) as the result; -95 when the
 * device has no CANopen object dictionary. A failure is never a positive
 * value: test for a negative result first.
 */
ORLIX_BUS_API_EXPORT long OXB_GetNodeId(dev_hdl device) ORLIX_C_NOEXCEPT;

/* 1 when the device is simulated, else 0. */
ORLIX_BUS_API_EXPORT long OXB_IsSimulated(dev_hdl device) ORLIX_C_NOEXCEPT;

/*
 * Reads the device-specific numbered property `propertyId` into `value`. 0;
 * -95 when the device does not support the property (value untouched).
 */
ORLIX_BUS_API_EXPORT long OXB_GetDeviceProperty(dev_hdl device, int32_t propertyId,
                                                double* value) ORLIX_C_NOEXCEPT;

/* Sets a device-specific numbered property. 0; -95 when not supported. */
ORLIX_BUS_API_EXPORT long OXB_SetDeviceProperty(dev_hdl device, int32_t propertyId,
                                                double value) ORLIX_C_NOEXCEPT;

/*
 * Reads the object-dictionary entry `objectId` (index in bits 31..16,
 * sub-index in bits 7..0; bits 15..8 are ignored) into `data` of `size`
 * bytes. With `byteOrder` non-zero the entry is a CANopen (little-endian)
 * value converted to the host's order; with 0 the bytes are copied as they
 * are. 0; -95 when the device has no object dictionary; the negated code of
 * a failed transfer (`data` may have been written then).
 */
ORLIX_BUS_API_EXPORT long OXB_ReadDevParam(dev_hdl device, uint32_t objectId, void* data,
                                           uint32_t size, uint8_t byteOrder) ORLIX_C_NOEXCEPT;

/* Writes an object-dictionary entry; arguments and results as OXB_ReadDevParam. */
ORLIX_BUS_API_EXPORT long OXB_WriteDevParam(dev_hdl device, uint32_t objectId,
                                            const void* data, uint32_t size,
                                            uint8_t byteOrder) ORLIX_C_NOEXCEPT;

/*
 * Requests a communication state of the device: 1 START, 2 STOP, 128
 * SET_PREOPERATIONAL, 129 RESET_DEVICE, 130 RESET_COMMUNICATION (the CANopen
 * network-management commands). 0; -95 when the device has no object
 * dictionary.
 */
ORLIX_BUS_API_EXPORT long OXB_SetCommState(dev_hdl device, uint8_t request) ORLIX_C_NOEXCEPT;

/* Reads the device's last error code (0 for none) into `errorCode`. 0. */
ORLIX_BUS_API_EXPORT long OXB_ReadLastDevErr(dev_hdl device,
                                             uint32_t* errorCode) ORLIX_C_NOEXCEPT;

/* Copies the device's text for its error code `errorCode` into `buffer` by the copy rule. 0. */
ORLIX_BUS_API_EXPORT long OXB_GetDevErrMsg(dev_hdl device, uint32_t errorCode, char* buffer,
                                           int32_t size) ORLIX_C_NOEXCEPT;

/* ---- Time values ---------------------------------------------------------
 *
 * A time value counts the seconds since 1970-01-01 00:00:00 UTC in 32 bits;
 * calendar fields are in the machine's local time.
 */

/* The present moment, in whole seconds. 0. */
ORLIX_BUS_API_EXPORT long OXB_GetCurrentTime(uint32_t* time) ORLIX_C_NOEXCEPT;

/*
 * The time value of a local date and time; fields out of range are
 * normalised (month 13 is January of the next year). A date that cannot be
 * converted gives 0xFFFFFFFF. 0.
 */
ORLIX_BUS_API_EXPORT long OXB_MakeTime(uint16_t year, uint8_t month, uint16_t day, uint8_t hour,
                                       uint8_t minute, uint8_t second,
                                       uint32_t* time) ORLIX_C_NOEXCEPT;

/* The local date and time of a time value. 0. */
ORLIX_BUS_API_EXPORT long OXB_SplitTime(uint32_t time, uint16_t* year, uint8_t* month,
                                        uint16_t* day, uint8_t* hour, uint8_t* minute,
                                        uint8_t* second) ORLIX_C_NOEXCEPT;

/*
 * The local date and time of a time value as "YYYY-MM-DD hh:mm:ss" (19
 * characters), copied into `buffer` by the copy rule. 0.
 */
ORLIX_BUS_API_EXPORT long OXB_TimeToStr(uint32_t time, char* buffer,
                                        uint8_t size) ORLIX_C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORLIX_BUS_API_H */
