// Where a CANopen driver's factory finds what it drives: the CANopen bus
// named by "Bus", the node of the entry's node id and the logical device
// "LogicalDevice" of it, checked to be of the class the driver expects.
// Every refusal is a CConfigurationException naming the device, its
// "CANopenDevice" and the expected class, raised before the driver exists,
// so nothing is added to the bus. The entry's preset object values
// ("ObjDictEntries") and PDOs ("PDOConfig") are checked here too, for the
// same reason.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Zub {
class CLogicalDevice;
}

namespace Orx {

class CParloCANopenBus;

class ORLIX_CANOPEN_EXPORT CDriverNodeLookup
{
public:
    // How a driver gets its node.
    enum eNodeSharing {
        // An axis of a multi-axis module: the node already on the bus under
        // the node id is shared, otherwise the bus makes it.
        SHARE_NODE,
        // The bus always makes a node; a node id already in use is refused
        // when the driver is added to the bus.
        NODE_PER_DRIVER,
    };

    // expectedClass names the stack class in the messages, for example
    // "Zub::DS402::CDriveDevice".
    CDriverNodeLookup(const boost::property_tree::ptree& element, std::string deviceName, std::string expectedClass);

    // The bus of "Bus" (an unknown name throws the environment's error).
    CParloCANopenBus* bus() const;
    // The logical device "LogicalDevice" (default 0) of the node.
    Zub::CLogicalDevice* logicalDevice(eNodeSharing sharing) const;

    // The logical device cast to the driver's class.
    template <class TDevice>
    TDevice* typedLogicalDevice(eNodeSharing sharing) const
    {
        auto* device = dynamic_cast<TDevice*>(logicalDevice(sharing));
        if (device == nullptr)
            refuseClass();
        return device;
    }

    // The logical device of the last look-up is not of the expected class.
    [[noreturn]] void refuseClass() const;

    // "Device <name> (CANopenDevice "<type>"): <why>, expected <class>".
    [[noreturn]] void refuse(const std::string& why) const;
    // "LogicalDevice", default 0.
    unsigned char logicalDeviceIndex() const;

private:
    const boost::property_tree::ptree& m_element;
    std::string m_deviceName;
    std::string m_expectedClass;
    // The logical device the last look-up took.
    mutable unsigned char m_index = 0;
};

} // namespace Orx
