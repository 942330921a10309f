/*
 * Traces the factory's lifetime and passes each in/out element that createObjectImpl builds
 * through the shared result check.
 */
#include "orlix/driver/local/controller/common/ILoopInOutFactory.h"

#include "orlix/driver/local/controller/common/ElementFactoryTraces_p.h"

namespace Orx {

ILoopInOutFactory::ILoopInOutFactory()
{
    ElementFactoryDetail::trace("CTOR IControlLoopInputOutputFactory");
}

ILoopInOutFactory::ILoopInOutFactory(const ILoopInOutFactory&)
    : IFactory()
{
}

// Leaves the target as it is, IFactory base included, so assigning one factory to another changes
// nothing.
ILoopInOutFactory& ILoopInOutFactory::operator=(const ILoopInOutFactory&)
{
    return *this;
}

ILoopInOutFactory::~ILoopInOutFactory()
{
    ElementFactoryDetail::trace("DTOR IControlLoopInputOutputFactory");
}

ILoopInOut* ILoopInOutFactory::createObject(const boost::property_tree::ptree& properties)
{
    return ElementFactoryDetail::created(createObjectImpl(properties), getTypeName());
}

} // namespace Orx
