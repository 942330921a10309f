// The environment's registry of I/O channels, keyed by channel name.
#pragma once

#include "orlix/common/ObjectRegistryBase.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/core/orlix_core_export.h"

#include <memory>
#include <string>

namespace Orx {

class ORLIX_CORE_EXPORT CIoChannelRegistry : public CObjectRegistryBase<IIoChannelInterface>
{
public:
    CIoChannelRegistry();
    CIoChannelRegistry(const CIoChannelRegistry&) = delete;
    CIoChannelRegistry& operator=(const CIoChannelRegistry&) = delete;
    ~CIoChannelRegistry() override;

    // False when the name is taken (the first channel stays); an empty name
    // throws CConfigurationException, a null channel CNullPointerException.
    bool put(std::shared_ptr<IIoChannelInterface> channel);
    // Throws CConfigurationException for a name that is not registered.
    std::shared_ptr<IIoChannelInterface> get(const std::string& name) const;
};

} // namespace Orx
