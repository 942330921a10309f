/*
 * The digital I/O C API of the Orlix SDK: the digital input and output
 * channels of the open configuration, whatever device serves them, and the
 * devices behind them.
 *
 * Results: 0 for success, the counts and on states themselves, or a negated
 * SDK error code (OXB_GetErrMsg of the bus C API gives its text):
 *   -2    no device of that name; also no input channel of that name
 *   -19   no output channel of that name
 *   -22   an invalid argument: a handle that is not one of this kind of the
 *         open configuration (0, one kept past OXB_Close, a handle of another
 *         kind), a null out-pointer or name, a null buffer with a size above
 *         0 or a negative size; nothing is written then
 *   -513  index out of range (an ERROR record names index and count)
 *   -515  any other failure in the SDK
 *   other negative: the negated code of a device failure
 * Only failures that come from the SDK's objects set the calling thread's
 * last-error string (OXB_GetExtendedLastErrorString); the codes -2, -19,
 * -22 and the index -513 leave it as it was. Test the on states for 1, not
 * for any value other than 0.
 *
 * States are the channel's logical states: a channel configured as inverted
 * drives and reads the device's level the other way round. Handles are valid
 * from the OXB_Open that built their channels to the next OXB_Close or
 * OXB_Open. Handle by index: position `index` of the channels ordered by
 * name, byte by byte. Text out-parameters follow the copy rule of the bus C
 * API (strncpy: no terminating zero when the text fills the buffer).
 *
 * Logging is set up by the process's first call of an Orlix C API function
 * that may log, in this library as in any other (see Orlix_Bus_API.h): a
 * client that calls here before OXB_Open is as quiet by default as after it.
 */
#ifndef ORLIX_DIGIO_API_H
#define ORLIX_DIGIO_API_H

#include <stdint.h>

#include "orlix/c_api/Orlix_C_Types.h"
#include "orlix/c_api/Orlix_DigIO_API_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of digital output channels; cannot fail. */
ORLIX_DIGIO_API_EXPORT long OXDIO_GetNoOfOutputChannels(void) ORLIX_C_NOEXCEPT;
/* The number of digital input channels; cannot fail. */
ORLIX_DIGIO_API_EXPORT long OXDIO_GetNoOfInputChannels(void) ORLIX_C_NOEXCEPT;

/* Sets *channel to 0, then to the output channel at `index`. 0 or -513. */
ORLIX_DIGIO_API_EXPORT long OXDIO_GetOutChanHandle(uint8_t index,
                                                   dev_hdl* channel) ORLIX_C_NOEXCEPT;
/* Sets *channel to 0, then to the output channel named exactly `name`. 0 or -19. */
ORLIX_DIGIO_API_EXPORT long OXDIO_LookupOutChanByName(const char* name,
                                                      dev_hdl* channel) ORLIX_C_NOEXCEPT;
/* Sets *channel to 0, then to the input channel at `index`. 0 or -513. */
ORLIX_DIGIO_API_EXPORT long OXDIO_GetInChanHandle(uint8_t index,
                                                  dev_hdl* channel) ORLIX_C_NOEXCEPT;
/* Sets *channel to 0, then to the input channel named exactly `name`. 0 or -2. */
ORLIX_DIGIO_API_EXPORT long OXDIO_LookupInChanByName(const char* name,
                                                     dev_hdl* channel) ORLIX_C_NOEXCEPT;

/* Switches the output on (any value but 0) or off. 0. */
ORLIX_DIGIO_API_EXPORT long OXDIO_WriteOn(dev_hdl outChannel, int32_t on) ORLIX_C_NOEXCEPT;
/* 1 when the output is on, 0 when it is off. */
ORLIX_DIGIO_API_EXPORT long OXDIO_IsOutputOn(dev_hdl outChannel) ORLIX_C_NOEXCEPT;
/* 1 when the input is on, 0 when it is off. */
ORLIX_DIGIO_API_EXPORT long OXDIO_IsInputOn(dev_hdl inChannel) ORLIX_C_NOEXCEPT;

/* Copies the name of an input or output channel into `buffer`. 0. */
ORLIX_DIGIO_API_EXPORT long OXDIO_GetChanName(dev_hdl channel, char* buffer,
                                              int32_t bufferSize) ORLIX_C_NOEXCEPT;
/*
 * The digital I/O device named `name` (its input side first, then its output
 * side), as a device handle for the bus C API; *device is 0 and the result
 * -2 when there is none. A channel name is not a device name.
 */
ORLIX_DIGIO_API_EXPORT long OXDIO_LookupIoDeviceByName(const char* name,
                                                       dev_hdl* device) ORLIX_C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORLIX_DIGIO_API_H */
