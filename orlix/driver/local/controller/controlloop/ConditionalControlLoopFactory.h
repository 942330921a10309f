// Builds CConditionalControlLoop from a "ControlLoop" element; registered as "Orx::CConditionalControlLoop".
#pragma once

#include "orlix/driver/local/controller/common/IControlLoopFactory.h"

#include <string>

namespace Orx {

class ORLIX_LOCAL_EXPORT CConditionalControlLoopFactory : public IControlLoopFactory
{
public:
    std::string getTypeName() const override;

protected:
    IControlLoop* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
