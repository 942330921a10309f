// The axis on a maxon EPOS drive: the ULF EPOS axis plus the drive's own I/O
// as the devices "<axis>DigitalIn" (16), "<axis>DigitalOut" (16) and
// "<axis>AnalogIn" (2), a holding brake on one digital output (released on
// enable, applied on disable), an enable input that must be active before
// the drive is enabled, the axis geometry and units read from the drive at
// connect ("ReadAxisConfigFromDevice") and the drive's position marker.
// Base of the classic pump axis; the four virtual operations it adds follow
// the 41 axis slots in this order.
#pragma once

#include "orlix/core/IDeviceIoInterface.h"
#include "orlix/device/AbstractAxisFactory.h"
#include "orlix/driver/canopen/Axis/EposAxisBase.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Zub {
namespace Epos {
class CEposDrive;
}
} // namespace Zub

namespace Orx {

class CEposAxisPrivate;
class CEposAxisPositionMarker;

class ORLIX_CANOPEN_EXPORT CEposAxis : public CEposAxisBase, public IDeviceIoInterface
{
public:
    CEposAxis(Zub::Epos::CEposDrive* drive, const std::string& name, CEposAxisPrivate* d = nullptr);
    CEposAxis(const CEposAxis&) = delete;
    CEposAxis& operator=(const CEposAxis&) = delete;
    // Takes the I/O listeners back from the drive first.
    ~CEposAxis() override;

    // Refused (CDeviceAccessException 515) while the enable input is off.
    void enable() override;
    void disable() override;
    void connectToDevice() override;

protected:
    // The position polarity of the drive's default homing method.
    virtual void adjustPosPolarityToHomingMethod();
    // Geometry and units from the drive.
    virtual void readAxisCfgFromDevice();

public:
    virtual unsigned int getEncoderResolution() const;
    // Writes on XOR inverted to the brake channel; nothing without a brake.
    virtual void setBrakeOn(bool on);

    IDigitalInInterface* digitalIn() const override;
    IDigitalOutInterface* digitalOut() const override;
    IAnalogInInterface* analogIn() const override;

    Zub::Epos::CEposDrive* eposCANopenDrive() const;
    // True without an enable function in the input mask.
    bool isEnableInputActive();
    bool isEnableInputMaskEnabled() const;
    CEposAxisPositionMarker* positionMarker() const;

protected:
    CEposAxisPrivate* d_func();
    const CEposAxisPrivate* d_func() const;

private:
    void privConstr();
};

class ORLIX_CANOPEN_EXPORT CEposAxisFactory : public CAbstractAxisFactory
{
public:
    CEposAxisFactory();
    ~CEposAxisFactory() override;
    // "Orx::CEposAxis".
    std::string getTypeName() const override;

protected:
    // A node of its own for every axis.
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
