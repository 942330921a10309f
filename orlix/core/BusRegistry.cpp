/*
 * Adds the bus rules to the shared registry base: put takes the key from the bus itself, and get
 * turns an unknown name into a logged exception, so callers need no null check.
 */
#include "orlix/core/BusRegistry.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Exceptions.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

CBusRegistry::CBusRegistry() = default;

CBusRegistry::~CBusRegistry() = default;

bool CBusRegistry::put(std::shared_ptr<IBus> bus)
{
    // Has to come first, since the next step calls the bus.
    CNullPointerException::throwIfNull(bus.get(), "Registration of a null bus not possible");
    // The name is read before the registry is locked.
    const std::string name = bus->getName();
    return putVal(name, std::move(bus));
}

std::shared_ptr<IBus> CBusRegistry::get(const std::string& name) const
{
    std::shared_ptr<IBus> bus = getVal(name);
    if (!bus) {
        throwLogged<CConfigurationException>("CConfigurationException",
                                             "Bus " + name + " does not exist in bus registry");
    }
    return bus;
}

} // namespace Orx
