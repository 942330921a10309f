// Builds CPumpLoopOut from an "Output" element; registered as "Orx::CPumpLoopOut".
#pragma once

#include "orlix/driver/local/controller/common/ILoopOutFactory.h"

#include <string>

namespace Orx {

class ORLIX_LOCAL_EXPORT CPumpLoopOutFactory : public ILoopOutFactory
{
public:
    std::string getTypeName() const override;

protected:
    ILoopOut* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
