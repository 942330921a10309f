/*
 * The valve C API of the Orlix SDK: switches and reads the valves of the
 * configuration that OXB_Open opened (Orlix_Bus_API.h).
 *
 * Results: 0 or more for success, or a negated SDK error code (OXB_GetErrMsg
 * gives its text) with a text in the calling thread's last-error string
 * (OXB_GetExtendedLastErrorString).
 *
 * A valve handle comes from OXV_LookupValveByName or the pump C API's
 * OXP_GetValveHandle (the same value for the same valve) and is valid until
 * the next OXB_Close or OXB_Open. Any other value (0, a stale handle, a pump
 * or axis handle) gives -22 with "The given device handle is not a valve
 * handle."; nothing happens then. Positions count from 0 to the number of
 * positions - 1. Valve functions may be called from any thread; each call
 * holds the valve's device lock once while it runs.
 *
 * Logging is set up by the process's first call of an Orlix C API function
 * that may log, in this library as in any other (see Orlix_Bus_API.h): a
 * client that calls here before OXB_Open is as quiet by default as after it.
 */
#ifndef ORLIX_VALVE_API_H
#define ORLIX_VALVE_API_H

#include <stdint.h>

#include "orlix/c_api/Orlix_C_Types.h"
#include "platform/Orlix_Valve_API/Orlix_Valve_API_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The valve named `name`: `valve` is set to 0 first, then to the handle; 0,
 * or -19 when no valve bears the name. A null `name` or `valve` gives -22.
 */
ORLIX_VALVE_API_EXPORT long OXV_LookupValveByName(const char* name, dev_hdl* valve) ORLIX_C_NOEXCEPT;

/* The valve's number of positions (1 or more). */
ORLIX_VALVE_API_EXPORT long OXV_NumberOfValvePositions(dev_hdl valve) ORLIX_C_NOEXCEPT;

/*
 * Starts switching to `position` and returns; the switch may end later.
 * 0 once the valve has taken the command; -22 for a position outside 0 to
 * the number of positions - 1. A valve that does not take the command gives
 * its error code with the reason in the last-error string: a serial
 * selector valve gives -515 when it refuses, does not answer or its port is
 * not open, and its position is then not known until it is read again.
 */
ORLIX_VALVE_API_EXPORT long OXV_SwitchValveToPosition(dev_hdl valve, int32_t position) ORLIX_C_NOEXCEPT;

/*
 * The valve's position (0 or more); -517 while it is not known, for example
 * before a valve on a serial line was connected, when such a valve cannot
 * be read after a switch it did not take, or when the valve stands at none
 * of its positions.
 */
ORLIX_VALVE_API_EXPORT long OXV_ActualValvePosition(dev_hdl valve) ORLIX_C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORLIX_VALVE_API_H */
