#include "orlix/c_api/motion/AxisHandles.h"

#include "orlix/c_api/support/HandleValue.h"
#include "orlix/c_api/support/LastError.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/axis/IAxisSystem.h"

#include <string>

namespace Orx {
namespace MotionApi {

const char* const kNotAnAxisSystemHandle = "The given device handle is not an axis system handle.";
const char* const kNotAnAxisHandle = "The given device handle is not an axis handle.";

namespace {

// The value is compared with the addresses the server holds and never
// followed, so a stale or foreign value costs nothing but a look-up.
template <class T> T* servedObject(const CNameServer<T*>& server, dev_hdl handle) noexcept
{
    T* object = static_cast<T*>(const_cast<void*>(CApi::addressOfHandle(handle)));
    return object != nullptr && server.holds(object) ? object : nullptr;
}

} // namespace

IAxisSystem* axisSystemOfHandle(dev_hdl handle) noexcept
{
    return servedObject(IAxisSystem::NameServer, handle);
}

IAxisInterface* axisOfHandle(dev_hdl handle) noexcept
{
    return servedObject(IAxisInterface::NameServer, handle);
}

long refuseAxisSystemHandle() noexcept
{
    return CApi::rejectArgument(kNotAnAxisSystemHandle);
}

long refuseAxisHandle() noexcept
{
    return CApi::rejectArgument(kNotAnAxisHandle);
}

const std::string& axisName(IAxisInterface& axis)
{
    static const std::string unnamed;
    const std::string* name = IAxisInterface::NameServer.nameOf(&axis);
    return name != nullptr ? *name : unnamed;
}

} // namespace MotionApi
} // namespace Orx
