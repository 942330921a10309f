// A pump whose rotor a drive axis turns: volumes become revolutions, flows
// rotational speeds. Dosing is a relative move, a flow an endless move, and
// the pump's state is read back from the axis. It is also a device whose
// device calls go to the drive's device.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/orlix_device_export.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/pump/IPumpWithDrive.h"

namespace Orx {

class CDrivenPumpMotion;
class CPeristalticPumpTube;
class CPeristalticPumpPrivate;

class ORLIX_DEVICE_EXPORT CPeristalticPump : public IPumpInterface,
                                             public IPumpWithDrive,
                                             public IDeviceInterface
{
public:
    // The drive must be configured and outlive the pump. Sets its units to
    // revolutions and revolutions per minute.
    CPeristalticPump(IAxisInterface* drive, const std::string& name);
    ~CPeristalticPump() override;

    IPumpContainerInterface* container() override;
    IDeviceInterface* device() override;
    void setFlowProfile(double acceleration, double deceleration) override;
    // Flow 0 is refused: the move would never end.
    void pumpVolume(double volume, double flow) override;
    // An endless move; flow 0 stops the pump.
    void generateFlow(double flow) override;
    void stopPumping() override;
    void stopPumpingQuickly() override;
    double actualFlow(eActualFlowMode mode) override;
    double targetFlow() override;
    bool isPumping() override;
    double maximumFlow() override;
    double maximumFlowAcceleration() override;
    double minimumFlowAcceleration() override;
    double minimumFlow() override;
    // Half the drive's travel.
    double maximumVolume() override;
    double accumulatedVolume() override;
    void changeFlow(double flow) override;
    CPumpSiUnits* siUnits() override;
    bool isEnabled() override;
    bool isInFaultState() override;
    void clearFault() override;
    void enable() override;
    void disable() override;

    const CPeristalticPumpTube& tube() const;
    // A tube whose volume per revolution is not finite and positive throws
    // COutOfRangeException and the pump keeps its tube.
    void setTube(const CPeristalticPumpTube& tube);

    // The device part, then the pump part ("Valve").
    void setProperties(const boost::property_tree::ptree& properties) override;
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    void connectToDevice() override;
    std::uint32_t readLastDevErr() override;
    std::string getDevErrMsg(std::uint32_t code) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    std::shared_ptr<IBus> getBus() const override;

    using IPumpInterface::generateFlow;

protected:
    // How long dosing volume at flow takes, in milliseconds.
    virtual double calcDosageDurationMsecs(double volume, double flow);

    // Under the lock: record the command and move; a failing drive leaves
    // the previous command's state in place.
    void moveToVolume(double target, double flow);
    void moveVolumeDistance(double volume, double flow);
    void prepareFlowMode(double flow);
    void setCachedFlow(double flow);
    double cachedFlow() const;
    void throwOnFlowRangeExceeeded(double flow);

private:
    void throwOnMoveFlowRangeExceeded(double flow);
    CDrivenPumpMotion motion();
    CPeristalticPumpPrivate* d_func();
    const CPeristalticPumpPrivate* d_func() const;
};

} // namespace Orx
