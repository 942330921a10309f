// The controller block of a CiA 404 measuring device as a controller device:
// set point 1, effective set point, actual value and control value, the
// status word, and loop enable, manual mode and calibration as bits of a
// cached per-channel control byte (6425h). Made by the CiA 404 multi-I/O
// device only.
#pragma once

#include "orlix/device/io/IControllerInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/EventListener.h"

#include <string>

namespace Zub {
class CDS404MeasurementDevice;
}

namespace Orx {

class CControllerCANopenDS404Private;

class ORLIX_CANOPEN_EXPORT CControllerCANopenDS404 : public IControllerInterface,
                                                     public CCANopenDeviceImpl,
                                                     public Zub::IEventListener
{
public:
    CControllerCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device);
    // Stops listening to the block.
    ~CControllerCANopenDS404() override;

    // Binds the controller block and sizes the control-byte cache (existing
    // entries stay). No measuring device, or none with a controller block:
    // code 515.
    void connectToDevice() override;

    // Before a successful connect: CNullPointerException. A channel at or
    // above getNoOfChannels() is refused with code 22 before any cache or bus
    // access; a manual value beyond 16 bits with COutOfRangeException.
    void writeSetPoint(unsigned char channel, double raw) override;
    void writeManualControlValue(unsigned char channel, double value) override;
    double readSetpoint(unsigned char channel) override;
    double readActualValue(unsigned char channel) override;
    double readControlValue(unsigned char channel) override;
    unsigned int readStatus(unsigned char channel) override;
    // Sets 0x02 of the control byte for good.
    void startCalibration(unsigned char channel) override;
    void enableControlLoop(unsigned char channel, bool enable) override;
    void setManualMode(unsigned char channel, bool manual) override;
    // Bit 0 of the status word.
    bool isControlLoopEnabled(unsigned char channel) override;

    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

    // From the stack's event thread; nothing thrown leaves it.
    void deviceEvent(int event) override;

private:
    CControllerCANopenDS404Private* priv() const;
};

} // namespace Orx
