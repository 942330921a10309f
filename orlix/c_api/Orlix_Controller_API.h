/*
 * The controller C API of the Orlix SDK: the controller channels of the open
 * configuration, whether their control loop runs in a controller device or
 * in software on this computer, and the controller devices behind them.
 *
 * Results: 0 for success, the count and yes/no answers themselves, or a
 * negated SDK error code (OXB_GetErrMsg of the bus C API gives its text):
 *   -2    no controller device of that name
 *   -19   no controller channel of that name
 *   -22   an invalid argument: a handle that is not a controller channel of
 *         the open configuration (0, one kept past OXB_Close, a handle of
 *         another kind), a null out-pointer or name, a null buffer with a
 *         size above 0 or a negative size; nothing is written then
 *   -95   the channel's scaling is not linear; OXC_ReadStatus on a channel
 *         whose loop runs in software; OXC_SetPIDParameter on a channel
 *         that runs no PID loop in software
 *   -513  index out of range (an ERROR record names index and count)
 *   -515  any other failure in the SDK
 *   other negative: the negated code of a device failure
 * Only failures that come from the SDK's objects set the calling thread's
 * last-error string (OXB_GetExtendedLastErrorString); the codes -2, -19,
 * -22, -95 and the index -513 leave it as it was. Test yes/no answers for 1,
 * not for any value other than 0.
 *
 * Handles are valid from the OXB_Open that built their channels to the next
 * OXB_Close or OXB_Open. Set points and actual values are in the client's
 * unit (after the channel's software scaling) unless the function's name
 * says Unscaled. Handle by index: position `index` of the channels ordered
 * by name, byte by byte. Text out-parameters follow the copy rule of the bus
 * C API (strncpy: no terminating zero when the text fills the buffer).
 *
 * Logging is set up by the process's first call of an Orlix C API function
 * that may log, in this library as in any other (see Orlix_Bus_API.h): a
 * client that calls here before OXB_Open is as quiet by default as after it.
 */
#ifndef ORLIX_CONTROLLER_API_H
#define ORLIX_CONTROLLER_API_H

#include <stdint.h>

#include "orlix/c_api/Orlix_C_Types.h"
#include "orlix/c_api/Orlix_Controller_API_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Finding channels and devices ------------------------------------- */

/* The number of controller channels; cannot fail. */
ORLIX_CONTROLLER_API_EXPORT long OXC_GetNoOfControlChannels(void) ORLIX_C_NOEXCEPT;
/* Sets *channel to 0, then to the channel at `index`. 0 or -513. */
ORLIX_CONTROLLER_API_EXPORT long OXC_GetChannelHandle(uint8_t index,
                                                      dev_hdl* channel) ORLIX_C_NOEXCEPT;
/* Sets *channel to 0, then to the channel named exactly `name`. 0 or -19. */
ORLIX_CONTROLLER_API_EXPORT long OXC_LookupChanByName(const char* name,
                                                      dev_hdl* channel) ORLIX_C_NOEXCEPT;
/*
 * The controller device named `name`, as a device handle for the bus C API;
 * *device is 0 and the result -2 when there is none. A channel name is not a
 * device name.
 */
ORLIX_CONTROLLER_API_EXPORT long OXC_LookupCtrlDeviceByName(char* name,
                                                            dev_hdl* device) ORLIX_C_NOEXCEPT;
/* Copies the channel's name into `buffer`. 0. */
ORLIX_CONTROLLER_API_EXPORT long OXC_GetChanName(dev_hdl channel, char* buffer,
                                                 int32_t bufferSize) ORLIX_C_NOEXCEPT;

/* ---- Control loop ----------------------------------------------------- */

/* Enables (any value but 0) or disables the channel's control loop. 0. */
ORLIX_CONTROLLER_API_EXPORT long OXC_EnableControlLoop(dev_hdl channel,
                                                       int32_t enable) ORLIX_C_NOEXCEPT;
/* 1 when the control loop is enabled, 0 when not. */
ORLIX_CONTROLLER_API_EXPORT long OXC_IsControlLoopEnabled(dev_hdl channel) ORLIX_C_NOEXCEPT;

/* Writes the set point, limited to the channel's set-point range. 0. */
ORLIX_CONTROLLER_API_EXPORT long OXC_WriteSetPoint(dev_hdl channel,
                                                   double setPoint) ORLIX_C_NOEXCEPT;
/* Writes the set point in the loop's own unit, unchanged and not limited. 0. */
ORLIX_CONTROLLER_API_EXPORT long OXC_WriteSetPointUnscaled(dev_hdl channel,
                                                           double setPoint) ORLIX_C_NOEXCEPT;
/* The set point last written through the channel (a software loop's own). 0. */
ORLIX_CONTROLLER_API_EXPORT long OXC_GetSetPoint(dev_hdl channel,
                                                 double* setPoint) ORLIX_C_NOEXCEPT;
ORLIX_CONTROLLER_API_EXPORT long OXC_ReadActualValue(dev_hdl channel,
                                                     double* value) ORLIX_C_NOEXCEPT;
ORLIX_CONTROLLER_API_EXPORT long OXC_ReadActualValueUnscaled(dev_hdl channel,
                                                             double* value) ORLIX_C_NOEXCEPT;
/*
 * Sets *status to 0, then to the device's status word of the channel. A
 * failing read leaves 0; a channel whose loop runs in software has no status
 * and gives -95 with 0.
 */
ORLIX_CONTROLLER_API_EXPORT long OXC_ReadStatus(dev_hdl channel,
                                                uint32_t* status) ORLIX_C_NOEXCEPT;

/* ---- Software scaling: scaled = unscaled * factor + offset ------------
 *
 * Factor and offset are set and read as one pair: while other threads set
 * them, every value is scaled, and every get answers, with a pair that one
 * caller set.
 */

ORLIX_CONTROLLER_API_EXPORT long OXC_SetSwScalingParam(dev_hdl channel, double factor,
                                                       double offset) ORLIX_C_NOEXCEPT;
ORLIX_CONTROLLER_API_EXPORT long OXC_GetSwScalingParam(dev_hdl channel, double* factor,
                                                       double* offset) ORLIX_C_NOEXCEPT;
/* Switches the scaling on (any value but 0) or off; off keeps factor and offset. */
ORLIX_CONTROLLER_API_EXPORT long OXC_SetSwScalingOn(dev_hdl channel,
                                                    int32_t on) ORLIX_C_NOEXCEPT;

/* ---- PID control channels created at run time ------------------------ */

/* Output types of OXC_CreatePIDControlChannel and what outputObject is. */
#define OXC_PID_OUTPUT_ANALOG 0u      /* analog output channel handle */
#define OXC_PID_OUTPUT_DIGITAL 1u     /* digital output channel, on for any value but 0 */
#define OXC_PID_OUTPUT_DIGITAL_PWM 2u /* digital output channel, value = PWM duty in % */
#define OXC_PID_OUTPUT_PUMP 3u        /* pump handle, value = flow */

/*
 * Builds a PID loop whose actual value is the analog input channel and whose
 * control value drives outputObject as outputType says, in a new controller
 * channel named "DynamicControlChannel" and the smallest number from 0 that
 * no channel bears. The channel is disabled (enable it with
 * OXC_EnableControlLoop), has all ten PID parameters at 0 (a sample time of
 * 20 ms), scaling factor 1 and offset 0 and no set-point limit, and lives
 * until OXB_Close. *channel is written on success only.
 * -22 for a handle that is not an analog input channel, an output type
 * above 3, an output object that is not of its type or a null `channel`;
 * nothing is built then. Like OXB_Close it waits for the calls of other
 * threads in flight, and calls that come meanwhile wait until the channel is
 * complete.
 */
ORLIX_CONTROLLER_API_EXPORT long OXC_CreatePIDControlChannel(dev_hdl analogInChannel,
                                                             dev_hdl outputObject,
                                                             uint32_t outputType,
                                                             dev_hdl* channel) ORLIX_C_NOEXCEPT;
/*
 * Sets one PID parameter of a channel whose PID loop runs in software and
 * re-applies all ten: 0 K, 1 Ti [s], 2 Td [s], 3 DerivativeGainLimit,
 * 4 Tt [s] (0: 0.8 x Ti), 5 MaxU, 6 MinU, 7 DisabledU, 8 Setpoint,
 * 9 SampleTime_ms (20 and less count as 20). -22 for an index outside 0 to
 * 9; -95 for a channel with no such loop; nothing changes then.
 */
ORLIX_CONTROLLER_API_EXPORT long OXC_SetPIDParameter(dev_hdl channel, int32_t index,
                                                     double value) ORLIX_C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORLIX_CONTROLLER_API_H */
