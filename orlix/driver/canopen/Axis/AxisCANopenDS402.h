// A motor axis on a CiA 402 drive: the device layer's axis over one drive
// logical device of the CANopen stack. Moves run in the drive's profile
// position mode (to a position, by a distance) and profile velocity mode
// (with a velocity); enable, disable and fault reset step the drive's state
// machine; the drive's emergency messages become emergencyOccurred.
//
// Base of every other CANopen axis: derived axes hand their own private part
// (derived from CAxisCANopenDS402Private) to the constructor, reach the drive
// through ds402CANopenDrive and reuse the factory through
// createAxisCANopenDS402. The order of the virtual operations is that of
// IAxisInterface and CCANopenDeviceImpl; do not reorder.
#pragma once

#include "orlix/device/AbstractAxisFactory.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Zub {
namespace DS402 {
class CDriveDevice;
class CStatusWord;
} // namespace DS402
} // namespace Zub

namespace Orx {

class CAxisCANopenDS402Private;

class ORLIX_CANOPEN_EXPORT CAxisCANopenDS402 : public IAxisInterface, public CCANopenDeviceImpl
{
public:
    // A null d makes the default private part. Registers the axis under its
    // name (a taken name throws CConfigurationException).
    CAxisCANopenDS402(Zub::DS402::CDriveDevice* drive, const std::string& name,
                      CAxisCANopenDS402Private* d = nullptr);
    CAxisCANopenDS402(const CAxisCANopenDS402&) = delete;
    CAxisCANopenDS402& operator=(const CAxisCANopenDS402&) = delete;
    // Leaves the drive's emergency signal and event listener first, so the
    // event thread never reaches a half-destroyed axis.
    ~CAxisCANopenDS402() override;

    int readDevicePositionCounter() override;
    IDeviceInterface* device() override;
    void clearFault() override;
    void enable() override;
    void disable() override;
    void setMotionProfile(double acceleration, double deceleration) override;
    void setMotionParameter(eMotionParameter parameter, double value) override;
    // Mode 0 starts the move prepared with setMotionParameter; any other
    // mode is refused with CDeviceAccessException code 95.
    void startMotion(eMotionMode mode) override;
    void moveToPos(double position, double velocity) override;
    void moveDistance(double distance, double velocity) override;
    void moveWithVelocity(double velocity) override;
    void stopMove() override;
    void stopQuickly() override;
    double actualVelocity() override;
    bool isEnabled() override;
    bool isInFaultState() override;
    bool isStopped() override;
    bool isTargetPosReached() override;
    void restorePositionCounter(int counter) override;
    void setProperties(const boost::property_tree::ptree& properties) override;

    void connectToDevice() override;
    void setEventListener(Zub::IEventListener* listener) override;
    bool supportsDeviceEvents() const override;
    Zub::CLogicalDevice* getCANopenDevice() const override;
    IDeviceInterface* deviceInterface() override;

    Zub::DS402::CDriveDevice* ds402CANopenDrive() const;
    // 6041h, from the process image while the node is operational.
    Zub::DS402::CStatusWord readStatusWord() const;

protected:
    CAxisCANopenDS402Private* d_func();
    const CAxisCANopenDS402Private* d_func() const;
};

class ORLIX_CANOPEN_EXPORT CAxisCANopenDS402Factory : public CAbstractAxisFactory
{
public:
    CAxisCANopenDS402Factory();
    ~CAxisCANopenDS402Factory() override;
    // "Orx::CAxisCANopenDS402".
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    // The axis built on the drive; derived factories make their own class.
    virtual CAxisCANopenDS402* createAxisCANopenDS402(Zub::DS402::CDriveDevice* drive, const std::string& name);
    // The stack class of the drives this factory's axes take, as the
    // configuration error names it.
    virtual const char* driveClassName() const;
    // Whether the node's logical device is such a drive.
    virtual bool isExpectedDrive(Zub::CLogicalDevice* device) const;
};

} // namespace Orx
