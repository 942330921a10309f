/*
 * Creates a CRixBus that so far has only its name; a missing "BusName" throws and no bus is
 * returned.
 */
#include "orlix/driver/ledarray/RixBusFactory.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/ledarray/RixBus.h"

namespace Orx {

CRixBusFactory::~CRixBusFactory() = default;

std::string CRixBusFactory::getTypeName() const
{
    return "Orx::CRixBus";
}

IBus* CRixBusFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CRixBus(properties.get<std::string>("BusName"));
}

} // namespace Orx
