// Builds CPT1Element from an "Input" or "Output" element; registered as
// "Orx::CPT1Element".
#pragma once

#include "orlix/driver/local/controller/common/ILoopInOutFactory.h"

#include <string>

namespace Orx {

class ORLIX_LOCAL_EXPORT CPT1ElementFactory : public ILoopInOutFactory
{
public:
    std::string getTypeName() const override;

protected:
    ILoopInOut* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
