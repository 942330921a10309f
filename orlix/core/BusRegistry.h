// The environment's registry of buses, keyed by bus name.
#pragma once

#include "orlix/common/ObjectRegistryBase.h"
#include "orlix/core/IBus.h"
#include "orlix/core/orlix_core_export.h"

#include <memory>
#include <string>

namespace Orx {

class ORLIX_CORE_EXPORT CBusRegistry : public CObjectRegistryBase<IBus>
{
public:
    CBusRegistry();
    CBusRegistry(const CBusRegistry&) = delete;
    CBusRegistry& operator=(const CBusRegistry&) = delete;
    ~CBusRegistry() override;

    // False when the name is taken (the first bus stays); an empty name
    // throws CConfigurationException, a null bus CNullPointerException.
    bool put(std::shared_ptr<IBus> bus);
    // Throws CConfigurationException for a name that is not registered.
    std::shared_ptr<IBus> get(const std::string& name) const;
};

} // namespace Orx
