/*
 * Creates a CANopen bus from its configuration element and hands it over as a raw pointer, under
 * the bus class's own type name.
 */
#include "orlix/driver/canopen/Bus/ParloCANopenBusFactory.h"

#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"

namespace Orx {

CParloCANopenBusFactory::~CParloCANopenBusFactory() = default;

std::string CParloCANopenBusFactory::getTypeName() const
{
    return CParloCANopenBus::typeName();
}

IBus* CParloCANopenBusFactory::createObjectImpl(const boost::property_tree::ptree& busElement)
{
    return new CParloCANopenBus(busElement);
}

} // namespace Orx
