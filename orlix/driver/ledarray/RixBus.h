// The bus of an LED array: one serial line reached through the serial
// object-access library. The bus keeps the line's record (baud rate, port
// name, time-out) and hands it to the LED array device on it, which opens the
// line when it connects; the bus closes the line when it is disconnected. It
// sends nothing itself and ignores communication-state requests. connect and
// disconnect act only while an LED array device is attached: the last device
// added, when it is one; adding another device or removing any detaches it.
#pragma once

#include "orlix/core/IBus.h"

#include <memory>
#include <string>

struct RixBusRecord;

namespace Orx {

class CRixBusPrivate;

class CRixBus : public IBus
{
public:
    explicit CRixBus(std::string name);
    ~CRixBus() override;
    CRixBus(const CRixBus&) = delete;
    CRixBus& operator=(const CRixBus&) = delete;

    const std::string& getName() const override;
    void addDevice(IDeviceInterface* device) override;
    void removeDevice(IDeviceInterface* device) override;
    // "BaudRate" (required), "DeviceName" (at most 63 bytes, empty: the device
    // searches for its port), "TimeoutMs" (200 when absent or not a number).
    // On any error the record keeps its earlier contents.
    void setProperties(const boost::property_tree::ptree& properties) override;
    void init() override;
    void connect() override;
    // Closes the line; a negative close result throws CRixDeviceException,
    // and the bus stays disconnected.
    void disconnect() override;
    void requestCommunicationStateChange(const CCommunicationStateRequest& request) override;
    bool isConnected() const override;
    // "Orx::CRixBus".
    const std::string& getBusTypeName() const override;
    void shutdown() override;

    // Valid as long as the bus lives.
    RixBusRecord* rixBusRecord();

private:
    std::unique_ptr<CRixBusPrivate> d;
};

} // namespace Orx
