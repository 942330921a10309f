// The simulated bus. It carries no traffic; it only knows whether it is
// connected. Every simulated device asks it first, through writeData, before
// it does any work, so all of them refuse work alike while it is down.
#pragma once

#include "orlix/core/IBus.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <atomic>
#include <string>

namespace Orx {

class IDeviceInterface;

class ORLIX_SIM_EXPORT CSimBus : public IBus
{
public:
    explicit CSimBus(std::string name);
    CSimBus(const CSimBus&) = delete;
    CSimBus& operator=(const CSimBus&) = delete;
    ~CSimBus() override;

    const std::string& getName() const override;
    // Nothing to configure besides the name given at construction.
    void setProperties(const boost::property_tree::ptree& properties) override;
    void init() override;
    void connect() override;
    void disconnect() override;
    // Only logged: a simulated bus has no communication state.
    void requestCommunicationStateChange(const CCommunicationStateRequest& request) override;
    bool isConnected() const override;
    const std::string& getBusTypeName() const override;
    void shutdown() override;

    // The connection check of every simulated device: returns when connected,
    // otherwise logs and throws CDeviceAccessException (code 515)
    // "Data link layer error - bus <name> not connected".
    void writeData() const;

    // The check for a device that may sit on no simulated bus at all: such a
    // device refuses work the same way, with the device named in the text.
    static void checkConnected(const CSimBus* bus, const std::string& deviceName);
    // The simulated bus a device was put on; null for no device, no bus or
    // a bus of another kind.
    static CSimBus* of(const IDeviceInterface* device);

    static const std::string TypeName;

private:
    std::atomic<bool> m_Connected{false};
    const std::string m_Name;
};

} // namespace Orx
