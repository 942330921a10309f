/*
 * Answers the device interface's calls for locking, device errors and the object dictionary from
 * the driver's logical device. The logical device is asked for on each call and not kept here.
 * Locking and error texts accept that there is none, while reading the last error goes through
 * requireLogicalDevice.
 */
#include "orlix/driver/canopen/CANopenDeviceImpl.h"

#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/device/LogicalDevice.h"
#include "zub/Diag.h"

#include <log4cplus/loggingmacros.h>

#include <cstdio>

namespace Orx {

CCANopenDeviceImpl::CCANopenDeviceImpl(const std::string& name) : IDeviceInterface(name)
{
}

CCANopenDeviceImpl::~CCANopenDeviceImpl()
{
    // A driver that goes while its bus stays (a refused configuration entry)
    // must not be found by the bus's event thread afterwards.
    if (auto bus = std::dynamic_pointer_cast<CParloCANopenBus>(getBus()))
        bus->forgetDevice(this);
}

// Locks nothing when there is no logical device. The logical device must stay the same until the
// matching unlockDeviceAccess, which looks it up again.
void CCANopenDeviceImpl::lockDeviceAccess() const
{
    if (const Zub::CLogicalDevice* device = getCANopenDevice())
        device->lockDeviceAccess();
}

void CCANopenDeviceImpl::unlockDeviceAccess() const
{
    if (const Zub::CLogicalDevice* device = getCANopenDevice())
        device->unlockDeviceAccess();
}

// Any nonzero result is logged, but only a negative one is raised as an access error. After a
// positive result the code is returned as the call left it, 0 if it was not set.
uint32_t CCANopenDeviceImpl::readLastDevErr()
{
    unsigned short code = 0;
    const int result = requireLogicalDevice()->getLastDevError(code);
    if (result != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "canOpenLogicalDevice()->getLastDevError() returned error: %x",
                      static_cast<unsigned int>(result));
        LOG4CPLUS_ERROR(Zub::Diag::diagLogger(), text);
    }
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
    return code;
}

// A missing device or a missing text gives an empty string, since a std::string must not be built
// from a null pointer.
std::string CCANopenDeviceImpl::getDevErrMsg(uint32_t error) const
{
    const Zub::CLogicalDevice* device = getCANopenDevice();
    const char* text = device != nullptr ? device->getEmcyErrMsg(static_cast<int>(error)) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

IObjectDictionaryInterface* CCANopenDeviceImpl::getObjectDictionaryInterface()
{
    return this;
}

IDeviceInterface* CCANopenDeviceImpl::deviceInterface()
{
    return this;
}

} // namespace Orx
