// Registry of devices keyed by device name. Defined entirely here, so every
// library that registers devices compiles its own instance.
#pragma once

#include "orlix/common/Exceptions.h"
#include "orlix/common/NamedObject.h"
#include "orlix/common/ObjectRegistryBase.h"

#include <memory>
#include <string>

namespace Orx {

template <class T> class CDeviceRegistryBase : public CObjectRegistryBase<T>
{
public:
    CDeviceRegistryBase() = default;
    CDeviceRegistryBase(const CDeviceRegistryBase&) = delete;
    CDeviceRegistryBase& operator=(const CDeviceRegistryBase&) = delete;
    ~CDeviceRegistryBase() override = default;

    // False when the name is taken (the first device stays); an empty name
    // throws CConfigurationException, a null device CNullPointerException.
    bool put(std::shared_ptr<T> device)
    {
        CNullPointerException::throwIfNull(device.get(),
                                           "Registration of a null device not possible");
        // The name is read before the registry is locked.
        const std::string name = static_cast<const INamedObject&>(*device).getName();
        return this->putVal(name, std::move(device));
    }

    // Throws CConfigurationException for a name that is not registered.
    std::shared_ptr<T> get(const std::string& name) const
    {
        std::shared_ptr<T> device = this->getVal(name);
        if (!device)
            throw CConfigurationException("Device " + name + " does not exist in registry");
        return device;
    }
};

} // namespace Orx
