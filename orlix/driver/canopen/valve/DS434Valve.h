// The switching valve that a CiA 434 pump's firmware drives, as a valve
// device: positions 0-based here, 1-based on the device, switched through
// the pump named by "PumpDevice" (resolved at connect) and under its lock.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/valve/IValve.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Orx {

class CDS434SyringePump;
class CDS434ValvePrivate;

class ORLIX_CANOPEN_EXPORT CDS434Valve : public IValve, public IDeviceInterface
{
public:
    explicit CDS434Valve(const std::string& name);
    ~CDS434Valve() override;

    // Range check (COutOfRangeException), then position + 1 to the device;
    // returns without waiting for the valve.
    void switchToPosition(int position) override;
    // The next position, 0 after the last.
    void toggle() override;
    int actualValvePosition() override;
    int numberOfValvePositions() const override;
    void initializeHardware(int position, int parameter) override;
    virtual int toPhysicalPosition(int position) const;
    virtual int toLogicalPosition(int position) const;
    // Cached; read once from the device. -2 while unknown and no pump.
    virtual int physicalValvePosition();
    virtual int inputPositionIndex() const;
    virtual int outputPositionIndex() const;

    // The pump's; without an assigned pump they throw std::runtime_error
    // "CDS434Valve - CANopen pump device not assigned yet.".
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    uint32_t readLastDevErr() override;
    std::string getDevErrMsg(uint32_t error) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    std::shared_ptr<IBus> getBus() const override;

    // The device's keys, the valve's, then the three position keys (numbers
    // 0 to 255).
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Looks "PumpDevice" up among the pumps; a pump of another class leaves
    // the valve without one.
    void connectToDevice() override;

    CDS434SyringePump* pump() const;

private:
    CDS434ValvePrivate* d_func() const;
    CDS434SyringePump* requirePump() const;
};

} // namespace Orx
