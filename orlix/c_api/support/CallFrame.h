// The call frame of every exported C API function: the body runs inside it,
// and an exception that leaves the body becomes a negative result, an ERROR
// record on "CApiLogger" and the calling thread's last-error string. Nothing
// leaves the frame, not even when the record or the text cannot be written.
// Before the body, the frame sets up the process's logging if no C API call
// has done so yet (ProcessLogging.h); a failure of that set-up is the call's
// failure. Then it passes the configuration gate (orlix/core/ConfigurationGate.h)
// for the body: as a use, or as a change for opening, closing and building
// objects at run time. So a call that meets a closing either ends before the
// objects go or starts after it and finds its handle stale.
//
// Clauses, the first that matches counts:
//   CPropertyException       -95, no record           (FRAME_PROPERTY_NOT_SUPPORTED only)
//   CPluginLoadingException  -521                     (FRAME_PLUGIN_LOADING only)
//   CDeviceAccessException   its code, negative; a code of 0 gives -514, so a
//                            failure never reads as success
//   std::range_error         -513
//   std::exception           -515, record "unexpected exception: <text>", text alone
//   anything else            -515, "unknown exception"
// On success the frame adds nothing.
#pragma once

#include "orlix/c_api/support/ProcessLogging.h"
#include "orlix/c_api/support/SourceLocation.h"
#include "orlix/core/ConfigurationGate.h"

namespace Orx {
namespace CApi {

enum eFrameClauses : unsigned
{
    FRAME_STANDARD = 0,
    // The device-property functions: a property the device does not know.
    FRAME_PROPERTY_NOT_SUPPORTED = 1u << 0,
    // Opening a configuration: a plug-in that cannot be loaded.
    FRAME_PLUGIN_LOADING = 1u << 1,
    // Opening, closing and building objects at run time: the body changes
    // what the configuration holds and runs alone, so that no call meets an
    // object that is half built, or one that goes again.
    FRAME_CONFIGURATION_CHANGE = 1u << 2
};

// The result for the exception being handled; called from a catch block only.
long currentExceptionResult(const CSourceLocation& where, unsigned clauses) noexcept;

// Runs body (a callable returning long) and returns its result, or the
// result of the exception that left it.
template <class Body>
long callFrame(const CSourceLocation& where, Body&& body,
               unsigned clauses = FRAME_STANDARD) noexcept
{
    try {
        setUpProcessLogging();
        if (clauses & FRAME_CONFIGURATION_CHANGE) {
            const CConfigurationChange change;
            return body();
        }
        const CConfigurationUse use;
        return body();
    } catch (...) {
        return currentExceptionResult(where, clauses);
    }
}

} // namespace CApi
} // namespace Orx
