/*
 * Traces the factory's lifetime and, in createObject, hands what createObjectImpl built to a
 * shared helper together with the type name.
 */
#include "orlix/driver/local/controller/common/IControlLoopFactory.h"

#include "orlix/driver/local/controller/common/ElementFactoryTraces_p.h"

namespace Orx {

IControlLoopFactory::IControlLoopFactory()
{
    ElementFactoryDetail::trace("CTOR IControlLoopFactory");
}

// Starts from a fresh IFactory base and writes no trace, though the copy's destructor still writes
// one.
IControlLoopFactory::IControlLoopFactory(const IControlLoopFactory&)
    : IFactory()
{
}

IControlLoopFactory& IControlLoopFactory::operator=(const IControlLoopFactory&)
{
    return *this;
}

IControlLoopFactory::~IControlLoopFactory()
{
    ElementFactoryDetail::trace("DTOR IControlLoopFactory");
}

IControlLoop* IControlLoopFactory::createObject(const boost::property_tree::ptree& properties)
{
    return ElementFactoryDetail::created(createObjectImpl(properties), getTypeName());
}

} // namespace Orx
