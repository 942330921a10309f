// The analog input block of a CiA 404 measuring device as an analog input
// device: REAL32 process values as they are, integer values in tenths (÷10),
// the status byte 6150h and auto-calibration ("cali" to 6111h).
#pragma once

#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/EventListener.h"

#include <memory>
#include <string>

namespace Zub {
class CDS404MeasurementDevice;
}

namespace Orx {

class CAnalogInCANopenDS404Private;

class ORLIX_CANOPEN_EXPORT CAnalogInCANopenDS404 : public IAnalogInInterface,
                                                   public CCANopenDeviceImpl,
                                                   public Zub::IEventListener
{
public:
    CAnalogInCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device);
    // Stops listening to the block.
    ~CAnalogInCANopenDS404() override;

    // Binds the analog input block and copies its data type; none: code 515.
    void connectToDevice() override;

    // Before a successful connect: code 515 "is not connected".
    double readInput(unsigned char channel) override;
    unsigned int readStatus(unsigned char channel) override;
    void startCalibration(unsigned char channel) override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

    // From the stack's event thread; nothing thrown leaves it.
    void deviceEvent(int event) override;

private:
    std::unique_ptr<CAnalogInCANopenDS404Private> d;
};

} // namespace Orx
