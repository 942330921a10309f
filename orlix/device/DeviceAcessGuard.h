// Scope guard that holds a device's access lock for the length of one
// operation. The lock is re-entrant for its holder, so guarded operations may
// call other guarded operations of the same device on the same thread.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Orx {

class IDeviceAccessInterlock;

class ORLIX_DEVICE_EXPORT CDeviceAcessGuard
{
public:
    // Locks the interlock; a null interlock throws CNullPointerException and
    // locks nothing.
    explicit CDeviceAcessGuard(const IDeviceAccessInterlock* interlock);
    // Unlocks, also when the guarded operation leaves by an exception.
    ~CDeviceAcessGuard();

    CDeviceAcessGuard(const CDeviceAcessGuard&) = delete;
    CDeviceAcessGuard& operator=(const CDeviceAcessGuard&) = delete;

private:
    const IDeviceAccessInterlock* m_interlock;
};

} // namespace Orx
