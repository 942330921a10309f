// The local bus: a bus without transport for the controller channels whose
// loops run on this computer. Connecting and disconnecting only set a flag;
// the other operations leave trace records on "LocalLogger". Shutting it down
// also stops the workers of the environment's local controller channels, so
// that no loop writes to a channel the environment is about to release.
//
// Not exported: other libraries reach local buses as IBus.
#pragma once

#include "orlix/core/IBus.h"
#include "orlix/core/IBusFactory.h"

#include <memory>
#include <string>

namespace Orx {

class CLocalBusPrivate;

class CLocalBus : public IBus
{
public:
    explicit CLocalBus(std::string name);
    CLocalBus(const CLocalBus&) = delete;
    CLocalBus& operator=(const CLocalBus&) = delete;
    ~CLocalBus() override;

    const std::string& getName() const override;
    // Nothing to configure: the name comes from the constructor.
    void setProperties(const boost::property_tree::ptree& properties) override;
    void init() override;
    void connect() override;
    void disconnect() override;
    // Only logged.
    void requestCommunicationStateChange(const CCommunicationStateRequest& request) override;
    bool isConnected() const override;
    // "Orx::CLocalBus".
    const std::string& getBusTypeName() const override;
    // Logged; stops the local controller channels of the environment's
    // channel registry. The connected flag stays.
    void shutdown() override;

private:
    std::unique_ptr<CLocalBusPrivate> d;
};

// Builds a CLocalBus from a bus-list entry: "BusName" (required).
class CLocalBusFactory : public IBusFactory
{
public:
    ~CLocalBusFactory() override;
    // "Orx::CLocalBus".
    std::string getTypeName() const override;

protected:
    IBus* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
