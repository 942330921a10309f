// Registry of named objects, keyed by the object's getName.
#pragma once

#include "orlix/common/NamedObject.h"
#include "orlix/common/ObjectRegistryBase.h"
#include "orlix/common/orlix_common_export.h"

namespace Orx {

class ORLIX_COMMON_EXPORT CNamedObjectRegistry : public CObjectRegistryBase<INamedObject>
{
public:
    CNamedObjectRegistry();
    ~CNamedObjectRegistry() override;

    // False when the name is taken; CConfigurationException for an empty
    // name, CNullPointerException for a null object.
    bool put(std::shared_ptr<INamedObject> object);
    // CConfigurationException "Named object <name> does not exist in registry".
    std::shared_ptr<INamedObject> get(const std::string& name) const;
};

} // namespace Orx
