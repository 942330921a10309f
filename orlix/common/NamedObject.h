// Base of everything the system looks up by name (buses, devices, channels).
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <string>

namespace Orx {

class ORLIX_COMMON_EXPORT INamedObject
{
public:
    INamedObject() = default;
    // Nothing to copy: each implementation keeps its own name, and assigning
    // one named object to another leaves the target's name alone.
    INamedObject(const INamedObject&) = default;
    INamedObject& operator=(const INamedObject&) = default;
    virtual ~INamedObject();

    // The reference stays valid as long as the object.
    virtual const std::string& getName() const = 0;
};

} // namespace Orx
