// Handles that clients pass in: a value is used only when it names an object
// of the current configuration that is alive (HandleValue.h), and it is
// checked before it is cast. A stale handle, one of another kind or an
// arbitrary number is refused like 0.
#pragma once

#include "orlix/c_api/support/HandleValue.h"
#include "orlix/c_api/support/SourceLocation.h"
#include "orlix/common/NameServer.h"

#include <cstdint>

namespace Orx {

class IDeviceInterface;

namespace CApi {

// The object of handle as a T, when handle names a live name-served part
// whose object is a T; null otherwise.
template <class T> T* nameServedObject(long long handle)
{
    const void* address = addressOfHandle(handle);
    if (address == nullptr || !INameServedObject::isLive(address))
        return nullptr;
    return dynamic_cast<T*>(static_cast<INameServedObject*>(const_cast<void*>(address)));
}

// The device of a device handle: a live name-served part whose object is a
// device, or the device-interface address of a device of the configuration
// that is open (as events hand it out). Null for anything else.
IDeviceInterface* deviceOfHandle(long long handle);

// deviceOfHandle, and for a handle that gives no device: the ERROR record
// "Invalid device handle" on the diagnostics logger (file and line of where,
// no function) and the last-error string "Invalid device handle parameter".
// The caller returns -22 then and writes nothing.
IDeviceInterface* checkDeviceHandle(long long handle, const CSourceLocation& where);

} // namespace CApi
} // namespace Orx
