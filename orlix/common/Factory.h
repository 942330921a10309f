// Base of every factory; configuration entries select a factory by the type
// name it reports (usually the class it builds, with its namespace).
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <string>

namespace Orx {

class ORLIX_COMMON_EXPORT IFactory
{
public:
    IFactory() = default;
    IFactory(const IFactory&) = default;
    IFactory& operator=(const IFactory&) = default;
    virtual ~IFactory();

    virtual std::string getTypeName() const = 0;
};

} // namespace Orx
