// Builds timed loop processors; registered as "Orx::CTimedControlLoopProcessor".
#pragma once

#include "orlix/driver/local/controller/common/ILoopProcessorFactory.h"

#include <string>

namespace Orx {

class ORLIX_LOCAL_EXPORT CTimedLoopProcessorFactory : public ILoopProcessorFactory
{
public:
    std::string getTypeName() const override;

protected:
    ILoopProcessor* createObjectImpl() override;
};

} // namespace Orx
