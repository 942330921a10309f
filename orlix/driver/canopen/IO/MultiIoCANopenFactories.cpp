/*
 * Builds the multi-I/O devices from their configuration elements. Each factory reads the device
 * name, looks up the bus and the typed logical device, constructs the driver with its parts and
 * then adds it to the bus.
 */
#include "orlix/driver/canopen/IO/MultiIoCANopenFactories.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/CANopenDriverAttach_p.h"
#include "orlix/driver/canopen/IO/MultiIoCANopenDS401.h"
#include "orlix/driver/canopen/IO/MultiIoCANopenDS404.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

namespace Orx {

namespace {

template <class TDevice>
IDeviceInterface* attachMultiIo(CParloCANopenBus& bus, std::unique_ptr<TDevice> device)
{
    // The unique_ptr still owns the device during this call, so an exception from addDevice()
    // deletes it. Only after success does release() pass ownership to the caller.
    bus.addDevice(device.get());
    return device.release();
}

} // namespace

std::string CMultiIoCANopenDS401Factory::getTypeName() const
{
    return "Orx::CMultiIoCANopenDS401";
}

IDeviceInterface* CMultiIoCANopenDS401Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const std::string name = deviceNameFromProperties(element);
    const CDriverNodeLookup lookup(element, name, "Zub::CDS401GenericIoDevice");
    auto* io = lookup.typedLogicalDevice<Zub::CDS401GenericIoDevice>(CDriverNodeLookup::SHARE_NODE);
    // Arguments are evaluated before attachMultiIo() starts, so the parts are in the registry
    // before the device joins the bus.
    return attachMultiIo(*lookup.bus(), std::make_unique<CMultiIoCANopenDS401>(name, io, element));
}

std::string CMultiIoCANopenDS404Factory::getTypeName() const
{
    return "Orx::CMultiIoCANopenDS404";
}

IDeviceInterface* CMultiIoCANopenDS404Factory::createObjectImpl(const boost::property_tree::ptree& element)
{
    const std::string name = deviceNameFromProperties(element);
    const CDriverNodeLookup lookup(element, name, "Zub::CDS404MeasurementDevice");
    auto* measuring = lookup.typedLogicalDevice<Zub::CDS404MeasurementDevice>(CDriverNodeLookup::SHARE_NODE);
    // Passing the element selects the constructor that creates the parts; without it the device
    // would have none.
    return attachMultiIo(*lookup.bus(), std::make_unique<CMultiIoCANopenDS404>(name, measuring, element));
}

} // namespace Orx
