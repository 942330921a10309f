/*
 * Creates timed loop processors; the type name it reports, with CTimedControlLoopProcessor, is
 * spelled differently from the class it builds.
 */
#include "orlix/driver/local/controller/common/TimedLoopProcessorFactory.h"

#include "orlix/driver/local/controller/common/TimedLoopProcessor.h"

namespace Orx {

std::string CTimedLoopProcessorFactory::getTypeName() const
{
    return "Orx::CTimedControlLoopProcessor";
}

ILoopProcessor* CTimedLoopProcessorFactory::createObjectImpl()
{
    return new CTimedLoopProcessor;
}

} // namespace Orx
