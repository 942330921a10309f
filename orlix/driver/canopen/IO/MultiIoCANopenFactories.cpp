#include "orlix/driver/canopen/IO/MultiIoCANopenFactories.h"

#include "orlix/driver/canopen/CANopenDriverNode_p.h"
#include "orlix/driver/canopen/IO/MultiIoCANopenDS401.h"
#include "orlix/driver/canopen/IO/MultiIoCANopenDS404.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

#include <boost/property_tree/ptree.hpp>

namespace Orx {

namespace {

template <class TDevice>
IDeviceInterface* attachMultiIo(const CCANopenDriverNode& node, std::unique_ptr<TDevice> device)
{
    node.bus->addDevice(device.get());
    return device.release();
}

} // namespace

std::string CMultiIoCANopenDS401Factory::getTypeName() const
{
    return "Orx::CMultiIoCANopenDS401";
}

IDeviceInterface* CMultiIoCANopenDS401Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* io = CANopenDriverNode::profile<Zub::CDS401GenericIoDevice>(node, "Zub::CDS401GenericIoDevice");
    return attachMultiIo(node, std::make_unique<CMultiIoCANopenDS401>(node.name, io, element));
}

std::string CMultiIoCANopenDS404Factory::getTypeName() const
{
    return "Orx::CMultiIoCANopenDS404";
}

IDeviceInterface* CMultiIoCANopenDS404Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const CCANopenDriverNode node = CANopenDriverNode::make(element);
    auto* measuring = CANopenDriverNode::profile<Zub::CDS404MeasurementDevice>(node, "Zub::CDS404MeasurementDevice");
    return attachMultiIo(node, std::make_unique<CMultiIoCANopenDS404>(node.name, measuring, element));
}

} // namespace Orx
