/*
 * Ties the lock on a device to the lifetime of a local object.
 */
#include "orlix/device/DeviceAcessGuard.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/core/IDeviceAccessInterlock.h"

namespace Orx {

CDeviceAcessGuard::CDeviceAcessGuard(const IDeviceAccessInterlock* interlock)
    : m_interlock(interlock)
{
    // Throwing before the lock is taken keeps the calls paired, since the destructor of a
    // half-built guard never runs.
    if (!m_interlock)
        throwLogged<CNullPointerException>("CNullPointerException",
                                           "Device access guard without an interlock");
    m_interlock->lockDeviceAccess();
}

CDeviceAcessGuard::~CDeviceAcessGuard()
{
    m_interlock->unlockDeviceAccess();
}

} // namespace Orx
