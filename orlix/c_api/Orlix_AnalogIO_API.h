/*
 * The analog I/O C API of the Orlix SDK: the analog input and output
 * channels of the open configuration, whatever device serves them, and the
 * devices behind them.
 *
 * Results: 0 for success, the counts themselves, or a negated SDK error code
 * (OXB_GetErrMsg of the bus C API gives its text):
 *   -2    no device of that name
 *   -19   no channel of that name
 *   -22   an invalid argument: a handle that is not one of this kind of the
 *         open configuration (0, one kept past OXB_Close, a handle of another
 *         kind), a null out-pointer or name, a null buffer with a size above
 *         0 or a negative size; nothing is written then
 *   -95   the channel's scaling is not linear, or the channel is bound to no
 *         I/O device
 *   -513  index out of range (an ERROR record names index and count)
 *   -515  any other failure in the SDK, such as an output value outside the
 *         channel's range
 *   other negative: the negated code of a device failure
 * Only failures that come from the SDK's objects set the calling thread's
 * last-error string (OXB_GetExtendedLastErrorString); the codes -2, -19,
 * -22, -95 and the index -513 leave it as it was.
 *
 * Handles are valid from the OXB_Open that built their channels to the next
 * OXB_Close or OXB_Open. Values are in the client's unit, that is after the
 * channel's software scaling. Handle by index: position `index` of the
 * channels ordered by name, byte by byte; beyond position 255 a channel is
 * found by name only. Text out-parameters follow the copy rule of the bus C
 * API (strncpy: no terminating zero when the text fills the buffer).
 *
 * Logging is set up by the process's first call of an Orlix C API function
 * that may log, in this library as in any other (see Orlix_Bus_API.h): a
 * client that calls here before OXB_Open is as quiet by default as after it.
 */
#ifndef ORLIX_ANALOGIO_API_H
#define ORLIX_ANALOGIO_API_H

#include <stdint.h>

#include "orlix/c_api/Orlix_C_Types.h"
#include "orlix/c_api/Orlix_AnalogIO_API_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Finding channels and devices ------------------------------------- */

/* The number of analog output channels; cannot fail. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_GetNoOfOutputChannels(void) ORLIX_C_NOEXCEPT;
/* The number of analog input channels; cannot fail. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_GetNoOfInputChannels(void) ORLIX_C_NOEXCEPT;

/* Sets *channel to 0, then to the output channel named exactly `name`. 0 or -19. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_LookupOutChanByName(const char* name,
                                                         dev_hdl* channel) ORLIX_C_NOEXCEPT;
/* Sets *channel to 0, then to the output channel at `index`. 0 or -513. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_GetOutChanHandle(uint8_t index,
                                                      dev_hdl* channel) ORLIX_C_NOEXCEPT;
/* Sets *channel to 0, then to the input channel named exactly `name`. 0 or -19. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_LookupInChanByName(const char* name,
                                                        dev_hdl* channel) ORLIX_C_NOEXCEPT;
/* Sets *channel to 0, then to the input channel at `index`. 0 or -513. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_GetInChanHandle(uint8_t index,
                                                     dev_hdl* channel) ORLIX_C_NOEXCEPT;

/*
 * The device of an input or output channel, as a device handle for the bus
 * C API. -95 (and *device untouched) for a channel bound to no I/O device.
 */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_GetAnalogIoDevice(dev_hdl channel,
                                                       dev_hdl* device) ORLIX_C_NOEXCEPT;
/*
 * The analog I/O device named `name` (its input side first, then its output
 * side), as a device handle for the bus C API; *device is 0 and the result
 * -2 when there is none. A channel name is not a device name.
 */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_LookupAnalogIoDeviceByName(char* name,
                                                                dev_hdl* device) ORLIX_C_NOEXCEPT;

/* Copies the name of an input or output channel into `buffer`. 0. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_GetChanName(dev_hdl channel, char* buffer,
                                                 int32_t bufferSize) ORLIX_C_NOEXCEPT;

/* ---- Values ----------------------------------------------------------- */

/*
 * Writes `value` to the output; a value outside the channel's output range
 * (or not a number) is refused with -515 and the output keeps its value.
 */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_WriteOutput(dev_hdl outChannel,
                                                 double value) ORLIX_C_NOEXCEPT;
/* The value last written to the output, without reading the device. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_GetOutputValue(dev_hdl outChannel,
                                                    double* value) ORLIX_C_NOEXCEPT;
/* Reads the input: the device's value, filtered, then scaled. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_ReadInput(dev_hdl inChannel,
                                               double* value) ORLIX_C_NOEXCEPT;
/* The device's status word of the input. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_ReadStatus(dev_hdl inChannel,
                                                uint32_t* status) ORLIX_C_NOEXCEPT;

/* ---- Software scaling: scaled = raw * factor + offset -----------------
 *
 * Factor and offset are set and read as one pair: while other threads set
 * them, every value is scaled, and every get answers, with a pair that one
 * caller set.
 */

/* Switches the output's scaling on (any value but 0) or off; off keeps factor and offset. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_SetOutputSwScalingOn(dev_hdl outChannel,
                                                          int32_t on) ORLIX_C_NOEXCEPT;
ORLIX_ANALOGIO_API_EXPORT long OXAIO_SetOutputSwScalingParam(dev_hdl outChannel, double factor,
                                                             double offset) ORLIX_C_NOEXCEPT;
ORLIX_ANALOGIO_API_EXPORT long OXAIO_GetOutputSwScalingParam(dev_hdl outChannel, double* factor,
                                                             double* offset) ORLIX_C_NOEXCEPT;
/* The same for an input channel. */
ORLIX_ANALOGIO_API_EXPORT long OXAIO_SetInputSwScalingOn(dev_hdl inChannel,
                                                         int32_t on) ORLIX_C_NOEXCEPT;
ORLIX_ANALOGIO_API_EXPORT long OXAIO_SetInputSwScalingParam(dev_hdl inChannel, double factor,
                                                            double offset) ORLIX_C_NOEXCEPT;
ORLIX_ANALOGIO_API_EXPORT long OXAIO_GetInputSwScalingParam(dev_hdl inChannel, double* factor,
                                                            double* offset) ORLIX_C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORLIX_ANALOGIO_API_H */
