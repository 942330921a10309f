/*
 * Traces the factory's lifetime and passes each input element that createObjectImpl builds through
 * the shared result check.
 */
#include "orlix/driver/local/controller/common/ILoopInFactory.h"

#include "orlix/driver/local/controller/common/ElementFactoryTraces_p.h"

namespace Orx {

ILoopInFactory::ILoopInFactory()
{
    ElementFactoryDetail::trace("CTOR IControlLoopInputFactory");
}

ILoopInFactory::ILoopInFactory(const ILoopInFactory&)
    : IFactory()
{
}

ILoopInFactory& ILoopInFactory::operator=(const ILoopInFactory&)
{
    return *this;
}

ILoopInFactory::~ILoopInFactory()
{
    ElementFactoryDetail::trace("DTOR IControlLoopInputFactory");
}

ILoopIn* ILoopInFactory::createObject(const boost::property_tree::ptree& properties)
{
    // C++ leaves the order of these two argument calls open, so neither may depend on the other.
    return ElementFactoryDetail::created(createObjectImpl(properties), getTypeName());
}

} // namespace Orx
