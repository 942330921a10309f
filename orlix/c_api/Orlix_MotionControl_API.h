/*
 * The motion-control C API of the Orlix SDK: axis systems and single axes of
 * the configuration that the bus C API (Orlix_Bus_API.h) has opened, with
 * homing, units, moves, state and device errors.
 *
 * Results: 0 for success or a negated SDK error code (OXB_GetErrMsg gives its
 * text). The functions whose names ask Is answer exactly 1 or 0 in the result
 * itself; OXA_GetNoOfAxisSystems, OXA_AxisCount and
 * OXA_GetAxisSystemAxisNumber answer a count. Test for a negative result
 * first. A failing call leaves a text in the calling thread's last-error
 * string (OXB_GetExtendedLastErrorString) unless its description says
 * otherwise, and writes no out-parameter; only the three functions that hand
 * out a handle write 0 to it first, so a failed look-up always leaves 0.
 *
 * Handles (dev_hdl):
 * - an axis-system handle is given by OXA_GetAxisSystemHandle or
 *   OXA_LookupAxisSystemByName; an axis handle by OXA_LookupAxisByName or
 *   OXA_GetAxisHandle. A pump's drive is an axis, and its drive handle works
 *   as an axis handle here.
 * - both are also device handles of the bus C API (OXB_GetDevName, ...).
 * - handles are valid from the OXB_Open that built their objects to the next
 *   OXB_Close or OXB_Open. Any other value (0, a handle kept past OXB_Close,
 *   an axis-system handle given as an axis, a pump handle) is refused with
 *   -22 and the last-error string
 *       "The given device handle is not an axis system handle."  or
 *       "The given device handle is not an axis handle."
 *   and nothing else happens.
 *
 * Values: positions, distances and velocities are doubles in the axis's
 * current position and velocity units (OXA_SetDefaultPosUnit,
 * OXA_SetDefaultVelUnit). A unit is a prefix (power of ten, -3 for milli), a
 * unit code and, for a velocity, a time base in seconds (1 per second, 60 per
 * minute).
 *
 * Moves only start: poll OXA_IsAxisTargetPosReached, OXA_IsTargetPosReached
 * or OXA_IsHomingPosAttained for their end.
 *
 * Null out-pointers and names, a null buffer with a size above 0 and a
 * negative size are refused with -22; a buffer size of 0 writes nothing.
 * Every function may be called from any thread; none takes a lock of its own
 * but the one that keeps a call and an OXB_Close or OXB_Open apart.
 *
 * Logging is set up by the process's first call of an Orlix C API function
 * that may log, in this library as in any other (see Orlix_Bus_API.h): a
 * client that calls here before OXB_Open is as quiet by default as after it.
 */
#ifndef ORLIX_MOTIONCONTROL_API_H
#define ORLIX_MOTIONCONTROL_API_H

#include <stdint.h>

#include "orlix/c_api/Orlix_C_Types.h"
#include "orlix/c_api/Orlix_MotionControl_API_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Passed as the velocity of OXA_MoveToPos or OXA_MoveDistance: the axis's
 * maximum velocity (OXA_GetAxisVelMax). Only this exact value stands for it.
 */
#define OXA_MAXIMUM_VELOCITY 4294967295.0

/* ---- Axis systems -------------------------------------------------------
 *
 * Axis systems are ordered by name (byte by byte, "B10" before "B2"); the
 * index of a system is its place in that order.
 */

/* The number of axis systems of the open configuration (0 when none is open). */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetNoOfAxisSystems(void) ORLIX_C_NOEXCEPT;

/*
 * The handle of the axis system at `index`. 0; -513 when the index is not
 * below the number of systems (an ERROR record "Invalid axis system index
 * <index> (max. index: <number of systems>)" on "CApiLogger", the last-error
 * string unchanged).
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisSystemHandle(uint8_t index,
                                                            dev_hdl* system) ORLIX_C_NOEXCEPT;

/*
 * The handle of the axis system named exactly `name` (case matters). 0; -19
 * when there is none (the last-error string unchanged).
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_LookupAxisSystemByName(const char* name,
                                                               dev_hdl* system) ORLIX_C_NOEXCEPT;

/* The number of axes of the system. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisSystemAxisNumber(dev_hdl system) ORLIX_C_NOEXCEPT;

/*
 * The handle of the system's axis at `index` (0 is x, 1 is y). 0; -513 when
 * the index is not below the number of axes (the last-error string
 * unchanged).
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisHandle(dev_hdl system, uint8_t index,
                                                      dev_hdl* axis) ORLIX_C_NOEXCEPT;

/* Clears the fault of every axis of the system, then enables every axis. 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_Enable(dev_hdl system) ORLIX_C_NOEXCEPT;

/* Disables every axis of the system. 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_Disable(dev_hdl system) ORLIX_C_NOEXCEPT;

/* Starts homing of the whole system and returns at once. 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_FindHome(dev_hdl system) ORLIX_C_NOEXCEPT;

/* 1 when the system's homing has finished, else 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_IsHomingPosAttained(dev_hdl system) ORLIX_C_NOEXCEPT;

/* 1 when every axis of the system has reached its target, else 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_IsTargetPosReached(dev_hdl system) ORLIX_C_NOEXCEPT;

/* Stops the system's homing and the moves of its axes. 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_StopMove(dev_hdl system) ORLIX_C_NOEXCEPT;

/*
 * Starts the move of axis 0 to x and axis 1 to y, each at `speedFactor`
 * times its own maximum velocity (never above it), and returns at once.
 * `reserved` is not used. 0; -22 for a speed factor that is not above 0 and
 * at most 1.001 (NaN included), checked before anything else and with the
 * last-error string unchanged; -95 for a system of fewer than two axes.
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_MoveToPosXY(dev_hdl system, double x, double y,
                                                    double speedFactor,
                                                    uint32_t reserved) ORLIX_C_NOEXCEPT;

/* The actual positions of axis 0 (x) and axis 1 (y). 0. The name is spelled so. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetActualPostitionXY(dev_hdl system, double* x,
                                                             double* y) ORLIX_C_NOEXCEPT;

/* ---- Axis look-up, homing and units ------------------------------------ */

/*
 * The number of axes of the open configuration: the axes of axis systems and
 * the drives of pumps alike.
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_AxisCount(void) ORLIX_C_NOEXCEPT;

/*
 * The handle of the axis named exactly `name` (case matters). 0; -19 when
 * there is none (the last-error string unchanged).
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_LookupAxisByName(const char* name,
                                                         dev_hdl* axis) ORLIX_C_NOEXCEPT;

/*
 * Homing of one axis: start it (returns at once), ask whether it is done (1
 * or 0), read and set the speed of the search for the homing switch (axis
 * velocity unit), set the home offset (axis position unit). -95 for an axis
 * that cannot home.
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_FindHomeOfAxis(dev_hdl axis) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_IsAxisHomingPosAttained(dev_hdl axis) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisHomingSwitchSpeed(dev_hdl axis,
                                                                 double* speed) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_SetAxisHomingSwitchSpeed(dev_hdl axis,
                                                                 double speed) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_SetAxisHomingOffset(dev_hdl axis,
                                                            double offset) ORLIX_C_NOEXCEPT;

/* The axis's position unit: prefix and unit code. 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetDefaultPosUnit(dev_hdl axis, int32_t* prefix,
                                                          int32_t* unit) ORLIX_C_NOEXCEPT;

/*
 * Sets the axis's position unit; every later position of this axis is in it.
 * The prefix is taken as a signed 8-bit value (253 is -3). 0.
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_SetDefaultPosUnit(dev_hdl axis, int32_t prefix,
                                                          int32_t unit) ORLIX_C_NOEXCEPT;

/* The axis's velocity unit: prefix, unit code and time base. 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetDefaultVelUnit(dev_hdl axis, int32_t* prefix,
                                                          int32_t* unit,
                                                          int32_t* timeBase) ORLIX_C_NOEXCEPT;

/*
 * Sets the axis's velocity unit (prefix as for OXA_SetDefaultPosUnit). 0;
 * -515 for a time base below 1 (the unit stays as it was).
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_SetDefaultVelUnit(dev_hdl axis, int32_t prefix,
                                                          int32_t unit,
                                                          int32_t timeBase) ORLIX_C_NOEXCEPT;

/* ---- Single-axis motion and state -------------------------------------- */

/* Switch the drive on and off, reset a drive fault. 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_EnableAxis(dev_hdl axis) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_DisableAxis(dev_hdl axis) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_ClearAxisFault(dev_hdl axis) ORLIX_C_NOEXCEPT;

/*
 * Starts a move to an absolute position, respectively by a signed distance,
 * and returns at once; OXA_MAXIMUM_VELOCITY moves at the axis's maximum
 * velocity. `reserved` is not used. 0; -513 for a velocity the axis refuses.
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_MoveToPos(dev_hdl axis, double position, double velocity,
                                                  uint32_t reserved) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_MoveDistance(dev_hdl axis, double distance,
                                                     double velocity,
                                                     uint32_t reserved) ORLIX_C_NOEXCEPT;

/*
 * Moves at |velocity| to the axis's maximum position for a velocity above 0,
 * else to its minimum position. 0; -513 for a magnitude above the maximum
 * velocity (OXA_MAXIMUM_VELOCITY is no exception here).
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_MoveWithVelocity(dev_hdl axis, double velocity,
                                                         uint32_t reserved) ORLIX_C_NOEXCEPT;

/* Halts the running move. 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_StopMoveOfAxis(dev_hdl axis) ORLIX_C_NOEXCEPT;

/* Actual position and velocity; travel range and maximum velocity. 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisPosIs(dev_hdl axis,
                                                     double* position) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisVelIs(dev_hdl axis,
                                                     double* velocity) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisPosMax(dev_hdl axis,
                                                      double* position) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisPosMin(dev_hdl axis,
                                                      double* position) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisVelMax(dev_hdl axis,
                                                      double* velocity) ORLIX_C_NOEXCEPT;

/*
 * The low 32 bits of the axis's position counter (device increments), to be
 * given back to OXA_RestoreAxisPosCnt after a restart. 0.
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetAxisPosCnt(dev_hdl axis,
                                                      int32_t* counter) ORLIX_C_NOEXCEPT;

/* Sets the position counter to a value read before. 0; -515 when the axis cannot. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_RestoreAxisPosCnt(dev_hdl axis,
                                                          int32_t counter) ORLIX_C_NOEXCEPT;

/* Drive state: 1 or 0. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_IsAxisEnabled(dev_hdl axis) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_IsAxisInFaultState(dev_hdl axis) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_IsAxisStopped(dev_hdl axis) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_IsAxisTargetPosReached(dev_hdl axis) ORLIX_C_NOEXCEPT;

/* ---- Position capture and device errors -------------------------------- */

/*
 * 1 when the axis can capture positions on an edge of its marker input (an
 * EPOS axis), else 0 (any handle; never fails, sets no text).
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_IsPosMarkerSupported(dev_hdl axis) ORLIX_C_NOEXCEPT;

/*
 * Position capture of an EPOS axis. Any other handle gives -22 with the ERROR
 * record "Axis handle is not a EPOS axis.", leaving the last-error text and
 * the outputs as they were. Edge types and modes are the drive's codes; the
 * drive keeps their low byte. 0 on success.
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_ReadPosMarkerCounter(dev_hdl axis,
                                                             uint16_t* counter) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_ClearCapturedPositions(dev_hdl axis) ORLIX_C_NOEXCEPT;
/* The low 8 bits of index select the entry (0 is the latest); 3 or more: -513. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_ReadCapturedPosition(dev_hdl axis, uint16_t index,
                                                             double* position) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_WritePosMarkerEdgeType(dev_hdl axis,
                                                               uint16_t edgeType) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_ReadPosMarkerEdgeType(dev_hdl axis,
                                                              uint16_t* edgeType) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_WritePosMarkerMode(dev_hdl axis, uint16_t mode) ORLIX_C_NOEXCEPT;
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_ReadPosMarkerMode(dev_hdl axis, uint16_t* mode) ORLIX_C_NOEXCEPT;
/* The number of captured positions the drive keeps (3), or a negative code. */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetPositionHistorySize(dev_hdl axis) ORLIX_C_NOEXCEPT;

/*
 * The last error code of the axis's device (0 for none), its 32 bits stored
 * unchanged (codes from 0x80000000 up read as negative numbers). 0.
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_ReadLastAxisDevErr(dev_hdl axis,
                                                           int32_t* error) ORLIX_C_NOEXCEPT;

/*
 * Copies the device's text for the error code `error` into `buffer` by the
 * copy rule of the bus C API (at most `size` bytes, zero-padded, no
 * terminating zero when the text fills the buffer). 0.
 */
ORLIX_MOTIONCONTROL_API_EXPORT long OXA_GetDevErrMsg(dev_hdl axis, int32_t error, char* buffer,
                                                     int16_t size) ORLIX_C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORLIX_MOTIONCONTROL_API_H */
