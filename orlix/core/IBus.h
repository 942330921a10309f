// The abstract bus. Drivers derive their buses from it; the environment
// connects, disconnects, sends communication-state requests to and shuts
// down every registered bus through it. The order of the virtual operations
// is shared by every driver library; do not reorder.
#pragma once

#include "orlix/common/NamedObject.h"
#include "orlix/core/orlix_core_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

class IDeviceInterface;
class CCommunicationStateRequest;

class ORLIX_CORE_EXPORT IBus : public INamedObject
{
public:
    IBus() = default;
    IBus(const IBus&) = default;
    IBus& operator=(const IBus&) = default;

    ~IBus() override;
    // Puts the device on this bus: hands it this bus's shared pointer from
    // the environment's bus registry, so the bus must be registered already.
    // Overrides call the base.
    virtual void addDevice(IDeviceInterface* device);
    // Only logs; the device keeps its bus pointer.
    virtual void removeDevice(IDeviceInterface* device);
    virtual void setProperties(const boost::property_tree::ptree& properties) = 0;
    virtual void init() = 0;
    virtual void connect() = 0;
    virtual void disconnect() = 0;
    virtual void requestCommunicationStateChange(const CCommunicationStateRequest& request) = 0;
    virtual bool isConnected() const = 0;
    virtual const std::string& getBusTypeName() const = 0;
    virtual void shutdown() = 0;
};

} // namespace Orx
