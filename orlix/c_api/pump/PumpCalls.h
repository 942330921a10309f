// The prologue of the pump C API's functions: each runs in the shared call
// frame, turns its handle into the pump part it needs (refusing any other
// value with -22 and the matching text) and only then calls its body.
#pragma once

#include "orlix/c_api/support/CallFrame.h"
#include "orlix/c_api/support/LastError.h"
#include "orlix/c_api/support/SourceLocation.h"

#include <string>

namespace Orx {

class CDuofluxPump;
class IAxisInterface;
class IPumpInterface;
class ISyringePumpInterface;
class IValve;
class IVantis4AxisInterface;

namespace PumpApi {

extern const char* const kNotPumpHandle;
extern const char* const kNotSyringePumpHandle;
extern const char* const kNotPumpWithDriveHandle;
extern const char* const kNotDuofluxPumpHandle;
extern const char* const kNotValveHandle;
extern const char* const kNoForceMonitoring;

// The pump of a handle: a live pump part that the pump name server holds.
IPumpInterface* pumpOfHandle(long long handle);
// The valve of a handle: a live valve part that the valve name server holds.
IValve* valveOfHandle(long long handle);
// The pump's syringe side, drive and continuous-flow pump; null when it
// has none.
ISyringePumpInterface* syringeOf(IPumpInterface& pump);
IAxisInterface* driveOf(IPumpInterface& pump);
CDuofluxPump* duofluxOf(IPumpInterface& pump);
// The drive's force monitoring; null when the drive has none.
IVantis4AxisInterface* forceMonitoringOf(IAxisInterface& drive);

// An ERROR record on "CApiLogger" that names where (the last-error string
// is left alone). Never fails.
void writeErrorRecord(const CApi::CSourceLocation& where, const std::string& text) noexcept;

// Runs body(IPumpInterface&) in the call frame once handle gave a pump.
template <class Body>
long pumpCall(long long handle, const CApi::CSourceLocation& here, Body&& body)
{
    return CApi::callFrame(here, [&]() -> long {
        IPumpInterface* pump = pumpOfHandle(handle);
        if (pump == nullptr)
            return CApi::rejectArgument(kNotPumpHandle);
        return body(*pump);
    });
}

// As pumpCall, with the pump's syringe side; a pump without syringe gets
// -22 and the syringe text.
template <class Body>
long syringeCall(long long handle, const CApi::CSourceLocation& here, Body&& body)
{
    return pumpCall(handle, here, [&](IPumpInterface& pump) -> long {
        ISyringePumpInterface* syringe = syringeOf(pump);
        if (syringe == nullptr)
            return CApi::rejectArgument(kNotSyringePumpHandle);
        return body(*syringe);
    });
}

// As pumpCall, with the pump's drive axis; a pump without drive gets -22
// and the drive text.
template <class Body>
long driveCall(long long handle, const CApi::CSourceLocation& here, Body&& body)
{
    return pumpCall(handle, here, [&](IPumpInterface& pump) -> long {
        IAxisInterface* drive = driveOf(pump);
        if (drive == nullptr)
            return CApi::rejectArgument(kNotPumpWithDriveHandle);
        return body(*drive);
    });
}

// As driveCall, with the drive's force monitoring; a drive without it gets
// -22 and the force-monitoring text.
template <class Body>
long forceCall(long long handle, const CApi::CSourceLocation& here, Body&& body)
{
    return driveCall(handle, here, [&](IAxisInterface& drive) -> long {
        IVantis4AxisInterface* force = forceMonitoringOf(drive);
        if (force == nullptr)
            return CApi::rejectArgument(kNoForceMonitoring);
        return body(*force);
    });
}

// As pumpCall, with the continuous-flow pump; another pump gets -22 and the
// continuous-flow text.
template <class Body>
long duofluxCall(long long handle, const CApi::CSourceLocation& here, Body&& body)
{
    return pumpCall(handle, here, [&](IPumpInterface& pump) -> long {
        CDuofluxPump* duoflux = duofluxOf(pump);
        if (duoflux == nullptr)
            return CApi::rejectArgument(kNotDuofluxPumpHandle);
        return body(*duoflux);
    });
}

} // namespace PumpApi
} // namespace Orx
