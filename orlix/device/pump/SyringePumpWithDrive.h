// A syringe pump made of a drive axis and a syringe: a volume becomes a
// relative move, a fill level an absolute position, a flow a velocity. It is
// also a device whose device calls go to the drive's device. The piston
// stands at the drive's maximum position when the syringe is empty.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/orlix_device_export.h"
#include "orlix/device/pump/ISyringePumpInterface.h"
#include "orlix/device/pump/IPumpWithDrive.h"

namespace Orx {

class CDrivenPumpMotion;
class CPumpDriveSiUnits;
class CSyringePumpWithDrivePrivate;

class ORLIX_DEVICE_EXPORT CSyringePumpWithDrive : public ISyringePumpInterface,
                                                  public IPumpWithDrive,
                                                  public IDeviceInterface
{
public:
    // The drive must be configured and outlive the pump. Sets the drive's
    // units to mm, mm/min and mm/(min·s).
    CSyringePumpWithDrive(IAxisInterface* drive, const std::string& name);
    ~CSyringePumpWithDrive() override;

    // Pump operations.
    IDeviceInterface* device() override;
    void setFlowProfile(double acceleration, double deceleration) override;
    // Checks the resulting fill level and the flow and moves under one hold
    // of the lock. Flow 0 is refused: the move would never end.
    void pumpVolume(double volume, double flow) override;
    // Dispenses until empty for a positive flow, aspirates until full for a
    // negative one; flow 0 stops the pump.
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
    double maximumVolume() override;
    double accumulatedVolume() override;
    void changeFlow(double flow) override;
    CPumpSiUnits* siUnits() override;
    double adjustSiFlowRate(double flow, const SiUnits::CUnit& unit) override;
    double adjustSiFlowAcceleration(double acceleration, const SiUnits::CUnit& unit) override;
    bool isEnabled() override;
    bool isInFaultState() override;
    void clearFault() override;
    void enable() override;
    void disable() override;
    void calibrate(double flow) override;
    bool isCalibrationFinished() override;
    void setSyringeFillLevel(double level, double flow) override;
    bool isReferencedToHome() override;
    void restorePositionCounter(int counter) override;
    long long readPositionCounter() override;
    double minimumVolume() override;
    double travelRange_mm() override;
    // The device part, then the syringe pump part.
    void setProperties(const boost::property_tree::ptree& properties) override;

    // Device operations.
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    void connectToDevice() override;
    std::uint32_t readLastDevErr() override;
    std::string getDevErrMsg(std::uint32_t code) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    std::shared_ptr<IBus> getBus() const override;
    void setEventListener(Zub::IEventListener* listener) override;
    void setDeviceLogger(const log4cplus::Logger& logger) override;
    // Id 0: the maximum force in newtons.
    double deviceProperty(int id) const override;

    using ISyringePumpInterface::generateFlow;
    using ISyringePumpInterface::setSyringeFillLevel;

protected:
    // Under the lock: records the command and moves; a failing drive leaves
    // the previous command's state in place.
    void moveToVolume(double accumulatedTarget, double flow);
    void moveVolumeDistance(double volume, double flow);
    void prepareFlowMode(double flow);
    void setCachedFlow(double flow);
    double cachedFlow();
    void throwOnFlowRangeExceeeded(double flow);

private:
    void throwOnVolumeRangeExceeded(double level);
    // The flow check of a move: flow 0 is refused too.
    void throwOnMoveFlowRangeExceeded(double flow);
    void privConstructor();
    CDrivenPumpMotion motion();
    CSyringePumpWithDrivePrivate* d_func();
    const CSyringePumpWithDrivePrivate* d_func() const;
};

} // namespace Orx
