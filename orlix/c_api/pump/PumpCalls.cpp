/*
 * Resolves C API handles to pump or valve parts through the name servers, and finds a pump's
 * further sides by run-time type. The call templates in the header chain these steps and stop at
 * the first null.
 */
#include "orlix/c_api/pump/PumpCalls.h"

#include "orlix/c_api/support/CApiLogger.h"
#include "orlix/c_api/support/ServedPart.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/DuofluxPump.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/pump/IPumpWithDrive.h"
#include "orlix/device/pump/ISyringePumpInterface.h"
#include "orlix/device/valve/IValve.h"
#include "orlix/driver/canopen/Pump/IVantis4AxisInterface.h"

#include <log4cplus/logger.h>

namespace Orx {
namespace PumpApi {

// The text shows how far a handle got: forceCall answers with the pump text, then the drive text,
// and with kNoForceMonitoring only once a drive was found.
const char* const kNotPumpHandle = "The given device handle is not a pump handle.";
const char* const kNotSyringePumpHandle = "The given device handle is not a syringe pump handle.";
const char* const kNotPumpWithDriveHandle =
    "The given device handle is not a handle for a pump with drive.";
const char* const kNotDuofluxPumpHandle =
    "The given device handle is not continuous flow pump handle.";
const char* const kNotValveHandle = "The given device handle is not a valve handle.";
const char* const kNoForceMonitoring = "The given pump does not support force monitoring.";

IPumpInterface* pumpOfHandle(long long handle)
{
    return CApi::servedPart(handle, IPumpInterface::NameServer);
}

IValve* valveOfHandle(long long handle)
{
    return CApi::servedPart(handle, IValve::NameServer);
}

ISyringePumpInterface* syringeOf(IPumpInterface& pump)
{
    return dynamic_cast<ISyringePumpInterface*>(&pump);
}

IAxisInterface* driveOf(IPumpInterface& pump)
{
    // Null has two causes, a pump class without IPumpWithDrive or a drive() that gives null;
    // driveCall refuses both alike.
    IPumpWithDrive* withDrive = dynamic_cast<IPumpWithDrive*>(&pump);
    return withDrive != nullptr ? withDrive->drive() : nullptr;
}

IVantis4AxisInterface* forceMonitoringOf(IAxisInterface& drive)
{
    return dynamic_cast<IVantis4AxisInterface*>(&drive);
}

CDuofluxPump* duofluxOf(IPumpInterface& pump)
{
    return dynamic_cast<CDuofluxPump*>(&pump);
}

void writeErrorRecord(const CApi::CSourceLocation& where, const std::string& text) noexcept
{
    // An exception leaving a noexcept function would end the process, so a failure while logging
    // costs only the record.
    try {
        log4cplus::Logger& logger = CApi::cApiLogger();
        // forcedLog does not test the level itself.
        if (logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL))
            logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, text, where.file, where.line,
                             where.function);
    } catch (...) {
    }
}

} // namespace PumpApi
} // namespace Orx
