// Registry of factories, keyed by the type name that configuration entries
// give in their "Type" value. T is a factory interface derived from IFactory.
#pragma once

#include "orlix/common/Exceptions.h"
#include "orlix/common/Factory.h"
#include "orlix/common/ObjectRegistryBase.h"
#include "orlix/common/orlix_common_export.h"

#include <memory>
#include <string>

namespace Orx {

namespace RegistryDetail {
// INFO "Factory <typeName> registered in registry" on "EnvLogger".
ORLIX_COMMON_EXPORT void logFactoryRegistered(const std::string& typeName);
} // namespace RegistryDetail

template <class T>
class CFactoryRegistry : public CObjectRegistryBase<T>
{
public:
    CFactoryRegistry() = default;
    ~CFactoryRegistry() override = default;

    // Logs the registration attempt, then stores the factory under its type
    // name; false when that name is taken (the first factory stays).
    bool put(std::shared_ptr<T> factory)
    {
        CNullPointerException::throwIfNull(factory.get(),
                                           "Registration of a null factory not possible");
        RegistryDetail::logFactoryRegistered(factory->getTypeName());
        const std::string typeName = factory->getTypeName();
        return this->putVal(typeName, std::move(factory));
    }

    // The same under the given name instead of the factory's type name.
    bool put(const std::string& name, std::shared_ptr<T> factory)
    {
        CNullPointerException::throwIfNull(factory.get(),
                                           "Registration of a null factory not possible");
        RegistryDetail::logFactoryRegistered(name);
        return this->putVal(name, std::move(factory));
    }

    // CConfigurationException "Factory <typeName> does not exist in factory registry".
    std::shared_ptr<T> get(const std::string& typeName) const
    {
        std::shared_ptr<T> factory = this->getVal(typeName);
        if (!factory)
            throw CConfigurationException("Factory " + typeName
                                          + " does not exist in factory registry");
        return factory;
    }
};

} // namespace Orx
