/*
 * Puts named-object rules around the storage of CObjectRegistryBase: put takes the key from the
 * object itself, and get turns a missing entry into a logged exception.
 */
#include "orlix/common/NamedObjectRegistry.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Exceptions.h"

#include <log4cplus/logger.h>

namespace Orx {

CNamedObjectRegistry::CNamedObjectRegistry() = default;

CNamedObjectRegistry::~CNamedObjectRegistry() = default;

bool CNamedObjectRegistry::put(std::shared_ptr<INamedObject> object)
{
    CNullPointerException::throwIfNull(object.get(),
                                       "Registration of a null object not possible");
    // Copied before the move, since the reference from getName is valid only as long as the
    // object, which this function then no longer owns.
    const std::string name = object->getName();
    return putVal(name, std::move(object));
}

std::shared_ptr<INamedObject> CNamedObjectRegistry::get(const std::string& name) const
{
    std::shared_ptr<INamedObject> object = getVal(name);
    if (!object)
    {
        throwLogged<CConfigurationException>(
            "CConfigurationException", "Named object " + name + " does not exist in registry");
    }
    return object;
}

} // namespace Orx
