// A selector valve on a serial port, driven through selector_valve_io. The
// valve counts its positions from 0, the line from 1. Valves on one port
// share the port's interface object, each addressed by its device index.
// The valve needs no bus: connecting opens its port.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/valve/IValve.h"

#include <cstdint>
#include <string>

class QString;

namespace Orx {

class CViciValvePrivate;
class CViciValveInterface;

class CViciValve : public IValve, public IDeviceInterface
{
public:
    explicit CViciValve(const std::string& name);
    ~CViciValve() override;

    // Sends position + 1 and remembers position once the valve has taken
    // the command; does not wait for the valve to get there. When the valve
    // does not take it (no answer, a refusal, the port not open) it throws
    // CDeviceAccessException (515) naming the valve, port, position and the
    // interface's error, and the position is unknown until read again.
    void switchToPosition(int position) override;
    // To (actual + 1) modulo the count. An unknown position (port not
    // open) throws CDeviceAccessException 517 and sends nothing.
    void toggle() override;
    // Read from the valve while unknown (not read yet, or after a failed
    // switch) and the port is open; after that the last commanded position.
    int actualValvePosition() override;
    int numberOfValvePositions() const override;
    // Reads the valve on every call.
    bool isSwitchingPositionReached() const override;
    // Homes the valve (position 0); both arguments are ignored. When the
    // valve does not take the command it throws as switchToPosition does
    // ("Cannot home ...") and the position is unknown.
    void initializeHardware(int position, int method) override;

    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // The valve and device keys, then "ValveDeviceIndex", "SerialPort" and
    // "NumberOfPositions" (at least 1, else CConfigurationException), then
    // the port's interface object, made when no valve made it before.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Opens the port; CDeviceAccessException (515) when it cannot be opened.
    void connectToDevice() override;
    void disconnectFromDevice() override;
    std::uint32_t readLastDevErr() override;
    std::string getDevErrMsg(std::uint32_t code) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;

    // The port's interface object; null before setProperties.
    CViciValveInterface* valveInterface() const;

private:
    // The interface; CDeviceAccessException when setProperties did not run.
    CViciValveInterface* configuredInterface() const;
    // After a request for position: remembers it when the valve took the
    // request, else forgets the position and throws CDeviceAccessException
    // (515) with failure, its last two arguments the error code and text.
    void rememberTakenPosition(int position, const QString& failure);
    CViciValvePrivate* d_func();
    const CViciValvePrivate* d_func() const;
};

} // namespace Orx
