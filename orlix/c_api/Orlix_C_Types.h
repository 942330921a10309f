/*
 * Types and markers shared by the public headers of the Orlix C APIs. Usable
 * from C (C99 and later) and C++.
 */
#ifndef ORLIX_C_TYPES_H
#define ORLIX_C_TYPES_H

#include <stdint.h>

/*
 * A handle of the C APIs: names a device, pump, valve, axis, axis system or
 * channel of the configuration that is open; keep it as it is. A handle is
 * valid from the OXB_Open that built its object to the next OXB_Close or
 * OXB_Open; afterwards every function refuses it with -22.
 */
typedef long long dev_hdl;

/*
 * Seen from C++, no exception ever leaves a C API function; the marker lets
 * the compiler rely on that.
 */
#ifdef __cplusplus
#define ORLIX_C_NOEXCEPT noexcept
#else
#define ORLIX_C_NOEXCEPT
#endif

#endif /* ORLIX_C_TYPES_H */
