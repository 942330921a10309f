#include "orlix/c_api/support/HandleCheck.h"

#include "orlix/c_api/support/LastError.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "zub/Diag.h"

#include <log4cplus/logger.h>

#include <memory>
#include <vector>

namespace Orx {
namespace CApi {

namespace {

IDeviceInterface* deviceOfCurrentConfiguration(const void* address)
{
    if (address == nullptr)
        return nullptr;
    // The registry keeps each device alive until the configuration is closed.
    const std::vector<std::shared_ptr<IDeviceInterface>> devices =
        CEnvironment::getInstance()->deviceRegistry().getAllObjects();
    for (const std::shared_ptr<IDeviceInterface>& device : devices) {
        if (static_cast<const void*>(device.get()) == address)
            return device.get();
    }
    return nullptr;
}

void reportInvalidDeviceHandle(const CSourceLocation& where) noexcept
{
    try {
        log4cplus::Logger& logger = Zub::Diag::diagLogger();
        if (logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL))
            logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, LOG4CPLUS_TEXT("Invalid device handle"),
                             where.file, where.line, "");
    } catch (...) {
    }
    setLastError("Invalid device handle parameter");
}

} // namespace

IDeviceInterface* deviceOfHandle(long long handle)
{
    // A client calls with the same handle again and again. The device found
    // for a name-served part stays valid until some name-served part is
    // destroyed (the device's own among them), so each thread keeps its last
    // answer until then and skips the look-up and the cross-cast.
    struct CLastAnswer
    {
        long long handle = 0;
        IDeviceInterface* device = nullptr;
        std::uint64_t departures = 0;
    };
    thread_local CLastAnswer last;
    const std::uint64_t departures = INameServedObject::departures();
    if (last.device != nullptr && last.handle == handle && last.departures == departures)
        return last.device;

    if (IDeviceInterface* device = nameServedObject<IDeviceInterface>(handle)) {
        last = CLastAnswer{handle, device, departures};
        return device;
    }
    // Devices of the configuration may have no name-served part, so nothing
    // would tell when they go: these answers are not kept.
    return deviceOfCurrentConfiguration(addressOfHandle(handle));
}

IDeviceInterface* checkDeviceHandle(long long handle, const CSourceLocation& where)
{
    IDeviceInterface* device = deviceOfHandle(handle);
    if (device == nullptr)
        reportInvalidDeviceHandle(where);
    return device;
}

} // namespace CApi
} // namespace Orx
