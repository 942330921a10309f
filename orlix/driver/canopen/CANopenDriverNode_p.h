// What every CANopen driver factory does before it builds its driver: read
// the device name, "CANopenDevice" and "Bus", check that the bus is a CANopen
// bus, have the bus make the node, and take its logical device 0 as the
// profile class the driver works on. A wrong bus or node type is a
// configuration error naming the device, so a driver never runs on a null
// profile. Internal to the library.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>
#include <string>

namespace Zub {
class CLogicalDevice;
}

namespace Orx {

class CParloCANopenBus;
class IDeviceInterface;

struct CCANopenDriverNode
{
    std::string name;
    std::string nodeType;
    CParloCANopenBus* bus = nullptr;
    Zub::CLogicalDevice* logicalDevice = nullptr;
};

namespace CANopenDriverNode {

// Name, node type and bus from the element; the bus must be a CANopen bus.
// A node already on the bus under the element's node id is shared, else the
// bus makes it; its logical device 0 may still be of any class.
CCANopenDriverNode make(const boost::property_tree::ptree& element);

// CConfigurationException "Device <name>: CANopenDevice <type> is no <expectedClass>".
[[noreturn]] void throwWrongNodeType(const CCANopenDriverNode& node, const char* expectedClass);

// Logical device 0 as TProfile, else the configuration error.
template <class TProfile>
TProfile* profile(const CCANopenDriverNode& node, const char* expectedClass)
{
    auto* profile = dynamic_cast<TProfile*>(node.logicalDevice);
    if (profile == nullptr)
        throwWrongNodeType(node, expectedClass);
    return profile;
}

// Adds the driver to the node's bus and hands it over; a refused driver goes.
template <class TDriver>
IDeviceInterface* attach(const CCANopenDriverNode& node, std::unique_ptr<TDriver> driver);

} // namespace CANopenDriverNode
} // namespace Orx

#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"

namespace Orx {
namespace CANopenDriverNode {

template <class TDriver>
IDeviceInterface* attach(const CCANopenDriverNode& node, std::unique_ptr<TDriver> driver)
{
    IDeviceInterface* device = driver->device();
    node.bus->addDevice(device);
    driver.release();
    return device;
}

} // namespace CANopenDriverNode
} // namespace Orx
