/*
 * The pump C API of the Orlix SDK: finds the pumps of the configuration that
 * OXB_Open opened (Orlix_Bus_API.h), doses and generates flows, reads
 * volumes, flows and states, chooses units, reaches syringes, drives and
 * valves, builds continuous-flow pumps from two syringe pumps, and plans
 * dosages ahead in a batch list per pump.
 *
 * Results: 0 for success or a negated SDK error code (OXB_GetErrMsg gives its
 * text); the functions whose names ask Is or Has answer 1 or 0 in the result
 * itself, so test for a negative result first. A failing call writes no
 * out-parameter and, unless its description says otherwise, leaves a text in
 * the calling thread's last-error string (OXB_GetExtendedLastErrorString).
 *
 * Handles:
 * - A pump handle comes from OXP_GetPumpHandle, OXP_LookupPumpByName,
 *   OXP_CreateDuofluxPump or OXP_GetDuofluxSyringePump and is valid until the
 *   next OXB_Close or OXB_Open. Any other value (0, a handle kept past
 *   OXB_Close, an axis or valve handle) gives -22 with the last-error string
 *   "The given device handle is not a pump handle."; nothing happens then.
 * - A valve handle comes from OXP_GetValveHandle; a value that is no valve's
 *   gives -22 with "The given device handle is not a valve handle.".
 * - A batch entry handle comes from OXP_GetBatchEntry or
 *   OXP_GetBatchEntryAtIndex and is valid while its entry is in its list.
 * Null out-pointers and names are refused with -22 ("Invalid null pointer
 * parameter"); nothing is written then.
 *
 * Units: volumes and flows are in the pump's current units, which the unit
 * functions read and set as a triple: the prefix (power of ten), the unit
 * code (68 for litre) and, for flows, the time base in seconds. Millilitres
 * are (-3, 68), millilitres per second (-3, 68, 1), per minute (-3, 68, 60).
 *
 * Calls return as soon as the pump has taken the order; they do not wait for
 * the dosage to end (poll OXP_IsPumping). Pump functions may be called from
 * any thread.
 *
 * Logging is set up by the process's first call of an Orlix C API function
 * that may log, in this library as in any other (see Orlix_Bus_API.h): a
 * client that calls here before OXB_Open is as quiet by default as after it.
 */
#ifndef ORLIX_PUMP_API_H
#define ORLIX_PUMP_API_H

#include <stdint.h>

#include "orlix/c_api/Orlix_C_Types.h"
#include "orlix/c_api/Orlix_Pump_API_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Look-up ------------------------------------------------------------- */

/* The number of pumps of the configuration (0 when none is open). */
ORLIX_PUMP_API_EXPORT long OXP_GetNoOfPumps(void) ORLIX_C_NOEXCEPT;

/*
 * The pump at `index` in the byte-wise order of the pump names ("AB" before
 * "B" before "a"). 0; -513 for an index at or beyond the number of pumps:
 * `pump` is set to 0, an ERROR record names the index and the count, and the
 * last-error string stays as it was.
 */
ORLIX_PUMP_API_EXPORT long OXP_GetPumpHandle(uint8_t index, dev_hdl* pump) ORLIX_C_NOEXCEPT;

/*
 * The pump named exactly `name` (case-sensitive, whole name). 0; -19 when no
 * pump has that name: `pump` is set to 0, nothing is logged and the
 * last-error string stays as it was.
 */
ORLIX_PUMP_API_EXPORT long OXP_LookupPumpByName(const char* name,
                                                dev_hdl* pump) ORLIX_C_NOEXCEPT;

/*
 * Copies the name of the pump's device into `buffer` by the copy rule of the
 * bus C API: at most `size` bytes, zero-padded, without a terminating zero
 * when the name fills the buffer. A peristaltic pump answers with the name of
 * its drive's device. 0.
 */
ORLIX_PUMP_API_EXPORT long OXP_GetPumpName(dev_hdl pump, char* buffer,
                                           int32_t size) ORLIX_C_NOEXCEPT;

/*
 * Asks every pump to stop, in name order. 0; when pumps fail, every pump is
 * still asked, and the result and the last-error string are those of the
 * first failure.
 */
ORLIX_PUMP_API_EXPORT long OXP_StopAllPumps(void) ORLIX_C_NOEXCEPT;

/* ---- Pumping ------------------------------------------------------------
 *
 * A volume or flow beyond the pump's range gives -513 with the pump's text;
 * a device failure gives its negated code.
 */

/* Pumps a signed volume at a flow: positive dispenses, negative aspirates. 0. */
ORLIX_PUMP_API_EXPORT long OXP_PumpVolume(dev_hdl pump, double volume,
                                          double flow) ORLIX_C_NOEXCEPT;

/* OXP_PumpVolume with the volume as given. 0. */
ORLIX_PUMP_API_EXPORT long OXP_Dispense(dev_hdl pump, double volume,
                                        double flow) ORLIX_C_NOEXCEPT;

/* OXP_PumpVolume with the volume negated. 0. */
ORLIX_PUMP_API_EXPORT long OXP_Aspirate(dev_hdl pump, double volume,
                                        double flow) ORLIX_C_NOEXCEPT;

/* Pumps at a signed flow until stopped (a syringe: until empty or full). 0. */
ORLIX_PUMP_API_EXPORT long OXP_GenerateFlow(dev_hdl pump, double flow) ORLIX_C_NOEXCEPT;

/* Stops the running dosage or flow. 0. */
ORLIX_PUMP_API_EXPORT long OXP_StopPumping(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* The flow measured at the drive (0 while it stands). 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetFlowIs(dev_hdl pump, double* flow) ORLIX_C_NOEXCEPT;

/* The pump's highest flow. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetFlowRateMax(dev_hdl pump, double* flow) ORLIX_C_NOEXCEPT;

/* The volume of the running or last dosage order (0 after a stop). 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetTargetVolume(dev_hdl pump, double* volume) ORLIX_C_NOEXCEPT;

/* The volume moved since the current or last dosage order started. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetDosedVolume(dev_hdl pump, double* volume) ORLIX_C_NOEXCEPT;

/* The pump's largest volume (a syringe pump's syringe volume). 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetVolumeMax(dev_hdl pump, double* volume) ORLIX_C_NOEXCEPT;

/* 1 while a dosage or flow runs, else 0. */
ORLIX_PUMP_API_EXPORT long OXP_IsPumping(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* 1 when the pump's drive is enabled, else 0. */
ORLIX_PUMP_API_EXPORT long OXP_IsEnabled(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* 1 when the pump's drive is in its fault state, else 0. */
ORLIX_PUMP_API_EXPORT long OXP_IsInFaultState(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* Enables, disables the pump's drive; clears its fault. 0. */
ORLIX_PUMP_API_EXPORT long OXP_Enable(dev_hdl pump) ORLIX_C_NOEXCEPT;
ORLIX_PUMP_API_EXPORT long OXP_Disable(dev_hdl pump) ORLIX_C_NOEXCEPT;
ORLIX_PUMP_API_EXPORT long OXP_ClearFault(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* ---- Units --------------------------------------------------------------- */

/* The flow unit: prefix, unit code and time base in seconds. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetFlowUnit(dev_hdl pump, int32_t* prefix, int32_t* unit,
                                           int32_t* timeBase) ORLIX_C_NOEXCEPT;

/*
 * Sets the unit of every later flow of the pump, from any caller. The prefix
 * is taken as a signed 8-bit value. 0; -515 when the pump refuses the unit
 * (a time base of 0 or below), with its text; the unit stays as it was.
 */
ORLIX_PUMP_API_EXPORT long OXP_SetFlowUnit(dev_hdl pump, int32_t prefix, int32_t unit,
                                           int32_t timeBase) ORLIX_C_NOEXCEPT;

/* The volume unit: prefix and unit code. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetVolumeUnit(dev_hdl pump, int32_t* prefix,
                                             int32_t* unit) ORLIX_C_NOEXCEPT;

/* Sets the unit of every later volume of the pump (prefix as signed 8 bits). 0. */
ORLIX_PUMP_API_EXPORT long OXP_SetVolumeUnit(dev_hdl pump, int32_t prefix,
                                             int32_t unit) ORLIX_C_NOEXCEPT;

/* ---- Valve --------------------------------------------------------------- */

/* 1 when the pump has a valve, else 0. */
ORLIX_PUMP_API_EXPORT long OXP_HasValve(dev_hdl pump) ORLIX_C_NOEXCEPT;

/*
 * The handle of the pump's valve. 0; -19 when the pump has none: `valve` is
 * set to 0 and the last-error string stays as it was.
 */
ORLIX_PUMP_API_EXPORT long OXP_GetValveHandle(dev_hdl pump, dev_hdl* valve) ORLIX_C_NOEXCEPT;

/* ---- Syringe pumps --------------------------------------------------------
 *
 * A pump without syringe (a peristaltic or continuous-flow pump) gives -22
 * with "The given device handle is not a syringe pump handle.", except where
 * said otherwise.
 */

/* The syringe's inner diameter and maximum piston stroke, in millimetres. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetSyringeParam(dev_hdl pump, double* innerDiameter_mm,
                                               double* maxPistonStroke_mm) ORLIX_C_NOEXCEPT;

/* Replaces the syringe by one of that inner diameter and stroke (mm). 0. */
ORLIX_PUMP_API_EXPORT long OXP_SetSyringeParam(dev_hdl pump, double innerDiameter_mm,
                                               double maxPistonStroke_mm) ORLIX_C_NOEXCEPT;

/* The volume in the syringe. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetFillLevel(dev_hdl pump, double* level) ORLIX_C_NOEXCEPT;

/*
 * Moves the piston until the syringe holds `level`, at `flow`. 0; -513 with
 * the pump's text for a level outside the syringe (nothing moves).
 */
ORLIX_PUMP_API_EXPORT long OXP_SetFillLevel(dev_hdl pump, double level,
                                            double flow) ORLIX_C_NOEXCEPT;

/*
 * Starts the reference run of the piston drive at its configured speed. 0;
 * -202 for a drive with an absolute encoder, which needs none ("The pump has
 * an absolute encoder. Calibration is therefore not needed and not
 * possible."; nothing moves).
 */
ORLIX_PUMP_API_EXPORT long OXP_SyringePumpCalibrate(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* 1 once the reference run has ended, else 0; 1 for a pump without syringe. */
ORLIX_PUMP_API_EXPORT long OXP_IsCalibrationFinished(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* 1 when the piston position is referenced, else 0; 1 for a pump without syringe. */
ORLIX_PUMP_API_EXPORT long OXP_IsPositionSensingInitialized(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* ---- Drive ----------------------------------------------------------------
 *
 * A pump without drive (a continuous-flow pump) gives -22 with "The given
 * device handle is not a handle for a pump with drive.".
 */

/*
 * The handle of the pump's drive axis, for the motion-control C API: a
 * positive value; errors as negative 64-bit values.
 */
ORLIX_PUMP_API_EXPORT long long OXP_GetPumpDriveHandle(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* The low 32 bits of the drive's position counter. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetDrivePosCnt(dev_hdl pump, int32_t* counter) ORLIX_C_NOEXCEPT;

/*
 * Restores the drive's position counter to a value read earlier. 0; -202 for
 * a drive with an absolute encoder ("The pump has an absolute encoder.
 * Restoring position counter is therefore not needed and not possible.");
 * -515 for a drive that cannot restore its counter.
 */
ORLIX_PUMP_API_EXPORT long OXP_RestoreDrivePosCnt(dev_hdl pump,
                                                  int32_t counter) ORLIX_C_NOEXCEPT;

/* ---- Force monitoring ------------------------------------------------------
 *
 * Fourth-generation syringe pumps stop their piston when the measured force
 * passes the force limit (the pump's safety stop). Forces are in the unit
 * OXP_GetForceUnit gives: kilonewtons (prefix 3, unit code 33). A pump
 * without drive gives -22 as above; a pump whose drive has no force
 * monitoring gives -22 with "The given pump does not support force
 * monitoring." from every function but OXP_HasForceMonitoring.
 */

/* 1 when the pump's drive has force monitoring, else 0. */
ORLIX_PUMP_API_EXPORT long OXP_HasForceMonitoring(dev_hdl pump) ORLIX_C_NOEXCEPT;
/* Switches monitoring on (any non-zero enable) or off; off raises the
 * threshold by 0.1 kN, up to the device maximum. 0. */
ORLIX_PUMP_API_EXPORT long OXP_EnableForceMonitoring(dev_hdl pump, int32_t enable) ORLIX_C_NOEXCEPT;
/* 1 or 0. */
ORLIX_PUMP_API_EXPORT long OXP_IsForceMonitoringEnabled(dev_hdl pump) ORLIX_C_NOEXCEPT;
/* 1 while the safety stop holds the piston, else 0. */
ORLIX_PUMP_API_EXPORT long OXP_IsForceSafetyStopActive(dev_hdl pump) ORLIX_C_NOEXCEPT;
/* Releases the safety stop (blocks about 50 ms). 0. */
ORLIX_PUMP_API_EXPORT long OXP_ClearForceSafetyStop(dev_hdl pump) ORLIX_C_NOEXCEPT;
/* The force limit. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetForceLimit(dev_hdl pump, double* limit) ORLIX_C_NOEXCEPT;
/* Sets the force limit, clamped by the drive to 0.11 kN .. the maximum. 0. */
ORLIX_PUMP_API_EXPORT long OXP_WriteForceLimit(dev_hdl pump, double limit) ORLIX_C_NOEXCEPT;
/* The largest force the device measures. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetMaxDeviceForce(dev_hdl pump, double* force) ORLIX_C_NOEXCEPT;
/* The force the sensor measures now. 0. */
ORLIX_PUMP_API_EXPORT long OXP_ReadForceSensor(dev_hdl pump, double* force) ORLIX_C_NOEXCEPT;
/* The unit of all forces: its power-of-ten prefix and its unit code. 0. */
ORLIX_PUMP_API_EXPORT long OXP_GetForceUnit(dev_hdl pump, int32_t* prefix,
                                            int32_t* unit) ORLIX_C_NOEXCEPT;

/* ---- Continuous-flow pumps ----------------------------------------------
 *
 * A continuous-flow pump joins two syringe pumps and their valves into one
 * pump with a steady flow. Functions given another pump give -22 with "The
 * given device handle is not continuous flow pump handle.".
 */

/*
 * Builds a continuous-flow pump from two syringe pumps of the configuration,
 * named "DuofluxPump" and the first number from 0 that no continuous-flow
 * pump has. It counts among the pumps and lives until OXB_Close or OXB_Open.
 * 0; -22 when either handle is no syringe pump's (the last-error string then
 * stays as it was); -515 when the name is taken by a device of the
 * configuration, with a text naming it (no pump is made). Like OXB_Close it
 * waits for the calls of other threads in flight, and calls that come
 * meanwhile wait until the pump is complete.
 */
ORLIX_PUMP_API_EXPORT long OXP_CreateDuofluxPump(dev_hdl firstSyringePump,
                                                 dev_hdl secondSyringePump,
                                                 dev_hdl* pump) ORLIX_C_NOEXCEPT;

/*
 * Binds a valve to syringe slot `slot` (0 or 1) as its valve `valveIndex` (0
 * or 1), with the valve's positions for aspirating, dispensing and closed;
 * -1 leaves a position unset. 0; -22 for a slot or valve index above 1 or a
 * position at or beyond the valve's number of positions (the last-error
 * string then stays as it was); -1 while the pump is pumping.
 */
ORLIX_PUMP_API_EXPORT long OXP_ConfigureDuofluxValve(dev_hdl pump, uint32_t slot,
                                                     uint32_t valveIndex, dev_hdl valve,
                                                     int32_t aspiratingPosition,
                                                     int32_t dispensingPosition,
                                                     int32_t closedPosition) ORLIX_C_NOEXCEPT;

/*
 * Starts the pump's initialisation and returns at once. 0. A dosing or flow
 * order given before the initialisation has ended is held and runs after
 * it; OXP_IsPumping reads 1 for it from the call on. When the
 * initialisation fails, the order is dropped and the pump puts an error
 * event (kind 5, with the pump's device handle) on the event queue.
 */
ORLIX_PUMP_API_EXPORT long OXP_InitializeDuoflux(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* 1 once the pump is initialised, else 0. */
ORLIX_PUMP_API_EXPORT long OXP_IsDuofluxInitialized(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* 1 while the pump initialises, else 0. */
ORLIX_PUMP_API_EXPORT long OXP_IsDuofluxInitializing(dev_hdl pump) ORLIX_C_NOEXCEPT;

/*
 * The syringe pump of slot `slot`. 0; -22 for a slot above 1, checked first
 * (the last-error string then stays as it was).
 */
ORLIX_PUMP_API_EXPORT long OXP_GetDuofluxSyringePump(dev_hdl pump, uint32_t slot,
                                                     dev_hdl* syringePump) ORLIX_C_NOEXCEPT;

/* ---- Batch dosing ----------------------------------------------------------
 *
 * Each pump has a batch list of planned dosages. An entry doses `volume` at
 * `flow` (the pump's units when it runs) once at its start time and then
 * `repeatCount` more times, one period apart, and leaves the list after its
 * last dosage. Entries are kept in start-time order (equal start times in the
 * order added). Dosages run only while the pump's batch processing runs, on
 * a thread of the SDK; a dosage missed while processing was stopped runs
 * once when it starts again, and the next follows one period later. Start
 * times are time values of the bus C API (seconds since 1970-01-01 00:00:00
 * UTC); periods are whole seconds. OXB_Close (and OXB_Open) stop every batch
 * and empty every list.
 */

/* Adds an entry to the pump's list; several may share a start time. 0. */
ORLIX_PUMP_API_EXPORT long OXP_AddBatchEntry(dev_hdl pump, double volume, double flow,
                                             uint32_t startTime, uint32_t repeatCount,
                                             uint32_t period_s) ORLIX_C_NOEXCEPT;

/*
 * The first entry of the pump's list with that start time. 0; -2 when none
 * has it: `entry` is set to 0, an ERROR record "No dosage task with start
 * time <local time> found." is written and the last-error string stays as it
 * was.
 */
ORLIX_PUMP_API_EXPORT long OXP_GetBatchEntry(dev_hdl pump, uint32_t startTime,
                                             long long* entry) ORLIX_C_NOEXCEPT;

/*
 * The entry at `index` of the pump's list. 0; -513 beyond the list: `entry`
 * is set to 0 and the last-error string names the index and the list size.
 */
ORLIX_PUMP_API_EXPORT long OXP_GetBatchEntryAtIndex(dev_hdl pump, uint32_t index,
                                                    long long* entry) ORLIX_C_NOEXCEPT;

/*
 * What the entry was added with. 0; -22 for a handle that is no entry of a
 * list ("The given handle is not a batch entry handle.").
 */
ORLIX_PUMP_API_EXPORT long OXP_GetBatchEntryParam(long long entry, double* volume,
                                                  double* flow, uint32_t* startTime,
                                                  uint32_t* repeatCount,
                                                  uint32_t* period_s) ORLIX_C_NOEXCEPT;

/* The number of entries of the pump's list (0 or more). */
ORLIX_PUMP_API_EXPORT long OXP_GetBatchListSize(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* Removes the first entry with that start time. 0; -2 as OXP_GetBatchEntry. */
ORLIX_PUMP_API_EXPORT long OXP_RemoveBatchEntry(dev_hdl pump,
                                                uint32_t startTime) ORLIX_C_NOEXCEPT;

/* Removes every entry of the pump's list. 0. */
ORLIX_PUMP_API_EXPORT long OXP_ClearBatchList(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* Starts and stops the pump's batch processing. 0. */
ORLIX_PUMP_API_EXPORT long OXP_StartBatchProcessing(dev_hdl pump) ORLIX_C_NOEXCEPT;
ORLIX_PUMP_API_EXPORT long OXP_StopBatchProcessing(dev_hdl pump) ORLIX_C_NOEXCEPT;

/* 1 while the pump's batch processing runs, else 0. */
ORLIX_PUMP_API_EXPORT long OXP_IsBatchRunning(dev_hdl pump) ORLIX_C_NOEXCEPT;

/*
 * The time value of the pump's next dosage; 0 when none is planned. The
 * result holds the time value as an unsigned 32-bit number, so times from
 * 2038-01-19 03:14:08 UTC on are large positive values, never negative like
 * an error: store it in a uint32_t after testing for a negative result. (A
 * caller that keeps the result in a signed 32-bit variable sees such times as
 * negative numbers.)
 */
ORLIX_PUMP_API_EXPORT long OXP_GetNextDosageTime(dev_hdl pump) ORLIX_C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORLIX_PUMP_API_H */
