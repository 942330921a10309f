// Factories of CANopen nodes: each builds a stack remote device for a device
// element's node id together with the logical device of its node type (the
// stack class that "CANopenDevice" names). They live in the plug-in's own
// registry, filled once on first use; the bus's createCANopenDevice picks
// one by type name.
#pragma once

#include "orlix/common/Factory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Zub {
class CRemoteDevice;
}

namespace Orx {

template <class T> class CFactoryRegistry;

class ORLIX_CANOPEN_EXPORT ICANopenDeviceFactory : public IFactory
{
public:
    ICANopenDeviceFactory();
    ~ICANopenDeviceFactory() override;
    ICANopenDeviceFactory(const ICANopenDeviceFactory&) = delete;
    ICANopenDeviceFactory& operator=(const ICANopenDeviceFactory&) = delete;

    std::string getTypeName() const override = 0;

protected:
    // The new node; the caller owns it (and its logical devices, unless
    // nodeOwnsLogicalDevices says otherwise).
    virtual Zub::CRemoteDevice* createObjectImpl(const boost::property_tree::ptree& element) = 0;

public:
    virtual Zub::CRemoteDevice* createObject(const boost::property_tree::ptree& element);
    // Whether a node made here deletes its logical devices itself (a module
    // that makes its own drives); otherwise the node's owner deletes them.
    virtual bool nodeOwnsLogicalDevices() const;

    // "NodeId" when it holds a number, else "CANopenDevice.<xmlattr>.NodeId"
    // (the property tree's errors when missing or no number). An id outside
    // 1 to 127 is no CANopen node: CConfigurationException.
    static int nodeIdFromProperties(const boost::property_tree::ptree& element);
};

// The node factories by type name; filled once, on the first call, from any
// thread. Further node types may be put into it.
ORLIX_CANOPEN_EXPORT CFactoryRegistry<ICANopenDeviceFactory>& canopenNodeFactoryRegistry();

} // namespace Orx
