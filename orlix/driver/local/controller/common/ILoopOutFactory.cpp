/*
 * Traces the factory's lifetime and passes each output element that createObjectImpl builds
 * through the shared result check.
 */
#include "orlix/driver/local/controller/common/ILoopOutFactory.h"

#include "orlix/driver/local/controller/common/ElementFactoryTraces_p.h"

namespace Orx {

ILoopOutFactory::ILoopOutFactory()
{
    // The traces say IControlLoopOutputFactory, not the class name; look for that text in a log.
    ElementFactoryDetail::trace("CTOR IControlLoopOutputFactory");
}

ILoopOutFactory::ILoopOutFactory(const ILoopOutFactory&)
    : IFactory()
{
}

ILoopOutFactory& ILoopOutFactory::operator=(const ILoopOutFactory&)
{
    return *this;
}

ILoopOutFactory::~ILoopOutFactory()
{
    ElementFactoryDetail::trace("DTOR IControlLoopOutputFactory");
}

ILoopOut* ILoopOutFactory::createObject(const boost::property_tree::ptree& properties)
{
    return ElementFactoryDetail::created(createObjectImpl(properties), getTypeName());
}

} // namespace Orx
