/*
 * Gives multi-I/O devices their node-level services: the access lock, the last error, error texts
 * and the registration of their parts. The node is reached through getCANopenDevice(), and a null
 * node is handled case by case: locking does nothing, error texts are empty, and reading the last
 * error throws.
 */
#include "orlix/driver/canopen/IO/MultiIoCANopenBase.h"

#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/LogicalDevice.h"

namespace Orx {

CMultiIoCANopenBase::CMultiIoCANopenBase(const std::string& name) : IMultiIoInterface(name)
{
}

CMultiIoCANopenBase::~CMultiIoCANopenBase()
{
    // A bus of another type, or none, gives a null pointer here, and there is nothing to forget.
    if (auto bus = std::dynamic_pointer_cast<CParloCANopenBus>(getBus()))
        bus->forgetDevice(this);
}

// The same node must come back in unlockDeviceAccess(), or the lock taken here stays held.
void CMultiIoCANopenBase::lockDeviceAccess() const
{
    if (const Zub::CLogicalDevice* device = getCANopenDevice())
        device->lockDeviceAccess();
}

void CMultiIoCANopenBase::unlockDeviceAccess() const
{
    if (const Zub::CLogicalDevice* device = getCANopenDevice())
        device->unlockDeviceAccess();
}

uint32_t CMultiIoCANopenBase::readLastDevErr()
{
    Zub::CLogicalDevice* device = getCANopenDevice();
    if (device == nullptr)
        CANopenThrow::deviceAccessMessage("Device " + getName() + " has no CANopen node.");
    unsigned short code = 0;
    const int result = device->getLastDevError(code);
    // The flag silences the log only: a negative result throws either way, and a positive one
    // still returns the code.
    if (result != 0 && m_logsLastDevErr)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "canOpenLogicalDevice()->getLastDevError() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
    return code;
}

std::string CMultiIoCANopenBase::getDevErrMsg(uint32_t error) const
{
    const Zub::CLogicalDevice* device = getCANopenDevice();
    const char* text = device != nullptr ? device->getEmcyErrMsg(static_cast<int>(error)) : nullptr;
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    return text != nullptr ? std::string(text) : std::string();
}

IObjectDictionaryInterface* CMultiIoCANopenBase::getObjectDictionaryInterface()
{
    return this;
}

IDeviceInterface* CMultiIoCANopenBase::deviceInterface()
{
    return this;
}

void CMultiIoCANopenBase::registerPartDevice(const std::shared_ptr<IDeviceInterface>& part)
{
    // A false from put() becomes a configuration error, so a part whose name clashes does not go
    // unnoticed.
    if (!CEnvironment::getInstance()->deviceRegistry().put(part))
        CANopenThrow::configuration("Device " + getName() + ": part " + part->getName() +
                                    " is already registered as a device");
}

} // namespace Orx
