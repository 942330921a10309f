// A valve turned by a motor axis: each position is an axis position in
// revolutions, switching moves the axis there, and the current position is
// found by comparing the axis position with the configured ones. Before use
// the axis is homed (then the valve moves to a start position) or its
// counter is set to a known position. Device calls go to the axis's device.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/orlix_device_export.h"
#include "orlix/device/valve/IValve.h"

#include <cstdint>
#include <string>

namespace Orx {

class IAxisInterface;
class CMotorizedValvePrivate;

class ORLIX_DEVICE_EXPORT CMotorizedValve : public IValve, public IDeviceInterface
{
public:
    // How long homing may take before the valve gives up switching.
    static constexpr int HOMING_WAIT_MS = 5000;

    explicit CMotorizedValve(const std::string& name);
    // Stops and joins a homing wait under way.
    ~CMotorizedValve() override;

    IAxisInterface* drive() const;

    // Starts the move and returns; COutOfRangeException outside the
    // positions, nothing when the valve is there already.
    void switchToPosition(int position) override;
    void toggle() override;
    int actualValvePosition() override;
    int numberOfValvePositions() const override;
    // Method 0 homes the axis and switches to position once homing is
    // attained, waiting on a thread of the valve's own (a new call ends the
    // previous wait); method 1 sets the axis counter to position without a
    // move; any other method throws std::invalid_argument.
    void initializeHardware(int position, int method) override;
    virtual int inputPositionIndex();
    virtual int outputPositionIndex();

    // The device and valve keys, "DriveDevice" (whose units become
    // revolutions and revolutions per minute), "Positions",
    // "InputPositionIndex" and "OutputPositionIndex".
    void setProperties(const boost::property_tree::ptree& properties) override;
    // "SwitchingVelocity" of the configuration, else the axis's maximum;
    // the axis's maximum acceleration as its motion profile.
    void connectToDevice() override;
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    std::uint32_t readLastDevErr() override;
    std::string getDevErrMsg(std::uint32_t code) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    std::shared_ptr<IBus> getBus() const override;

protected:
    // Compares the axis position with the positions while it is not known
    // and the axis is referenced.
    virtual void initializeLogicalPosition();

private:
    void waitForHoming();
    // The axis; CNullPointerException when none is set.
    IAxisInterface* axis() const;
    CMotorizedValvePrivate* d_func();
    const CMotorizedValvePrivate* d_func() const;
};

class ORLIX_DEVICE_EXPORT CMotorizedValveFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
