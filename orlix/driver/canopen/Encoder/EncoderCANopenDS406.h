// A rotary or linear encoder on a CiA 406 node: position (plus the configured
// offset) and speed in encoder counts, unscaled; position changes that arrive
// in PDOs reach the device's event listener as event 2, and emergency
// messages become emergencyOccurred.
#pragma once

#include "orlix/device/DeviceFactory.h"
#include "orlix/device/axis/IEncoderInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Zub {
namespace DS406 {
class CEncoderDevice;
}
} // namespace Zub

namespace Orx {

class CEncoderCANopenDS406Private;

class ORLIX_CANOPEN_EXPORT CEncoderCANopenDS406 : public IEncoderInterface, public CCANopenDeviceImpl
{
public:
    // A null d makes the default private part.
    CEncoderCANopenDS406(Zub::DS406::CEncoderDevice* encoder, const std::string& name,
                         CEncoderCANopenDS406Private* d = nullptr);
    CEncoderCANopenDS406(const CEncoderCANopenDS406&) = delete;
    CEncoderCANopenDS406& operator=(const CEncoderCANopenDS406&) = delete;
    // Leaves the emergency signal and the encoder's listener first.
    ~CEncoderCANopenDS406() override;

    IDeviceInterface* device() override;
    // 6020h sub 1 plus the position offset, wrapping as 32-bit counts.
    double position() override;
    // 6030h sub 1.
    double speed() override;
    void setProperties(const boost::property_tree::ptree& properties) override;

    void connectToDevice() override;
    void setEventListener(Zub::IEventListener* listener) override;
    bool supportsDeviceEvents() const override;
    Zub::CLogicalDevice* getCANopenDevice() const override;
    IDeviceInterface* deviceInterface() override;

    Zub::DS406::CEncoderDevice* ds406CANopenDevice() const;

protected:
    CEncoderCANopenDS406Private* d_func();
    const CEncoderCANopenDS406Private* d_func() const;
};

class ORLIX_CANOPEN_EXPORT CEncoderCANopenDS406Factory : public CDeviceFactory
{
public:
    CEncoderCANopenDS406Factory();
    ~CEncoderCANopenDS406Factory() override;
    // "Orx::CEncoderCANopenDS406".
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    // "Orx::CSimEncoder", a type no factory builds: a simulated entry fails
    // with the registry's "does not exist".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
