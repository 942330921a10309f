/*
 * Traces the factory's lifetime and passes each processor that createObjectImpl builds through the
 * shared result check.
 */
#include "orlix/driver/local/controller/common/ILoopProcessorFactory.h"

#include "orlix/driver/local/controller/common/ElementFactoryTraces_p.h"

namespace Orx {

ILoopProcessorFactory::ILoopProcessorFactory()
{
    ElementFactoryDetail::trace("CTOR IControlLoopProcessorFactory");
}

ILoopProcessorFactory::ILoopProcessorFactory(const ILoopProcessorFactory&)
    : IFactory()
{
}

ILoopProcessorFactory& ILoopProcessorFactory::operator=(const ILoopProcessorFactory&)
{
    return *this;
}

ILoopProcessorFactory::~ILoopProcessorFactory()
{
    ElementFactoryDetail::trace("DTOR IControlLoopProcessorFactory");
}

// Takes no configuration subtree, unlike the element factories, so a processor is built without
// settings from here.
ILoopProcessor* ILoopProcessorFactory::createObject()
{
    return ElementFactoryDetail::created(createObjectImpl(), getTypeName());
}

} // namespace Orx
