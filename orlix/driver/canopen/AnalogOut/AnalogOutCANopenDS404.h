// The analog output block of a CiA 404 measuring device as an analog output
// device: REAL32 values as they are, integer values in hundredths (×100, read
// back unscaled), and the on/off object 6312h while the node has it.
#pragma once

#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>
#include <string>

namespace Zub {
class CDS404MeasurementDevice;
}

namespace Orx {

class CAnalogOutCANopenDS404Private;

class ORLIX_CANOPEN_EXPORT CAnalogOutCANopenDS404 : public IAnalogOutInterface, public CCANopenDeviceImpl
{
public:
    CAnalogOutCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device);
    ~CAnalogOutCANopenDS404() override;

    // Binds the analog output block and copies its data type; none: code 515.
    void connectToDevice() override;

    // Every operation before a successful connect: code 515 "is not connected".
    // Channels are taken to their low 8 bits.
    void writeOutput(unsigned int channel, double raw) override;
    double readOutput(unsigned int channel) override;
    // The first answer "object does not exist" (-1036) turns on/off off for
    // good: writeOn does nothing and isOn is true from then on.
    void writeOn(unsigned int channel, bool on) override;
    bool isOn(unsigned int channel) override;
    bool isOnOffSupported() const;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

private:
    std::unique_ptr<CAnalogOutCANopenDS404Private> d;
};

} // namespace Orx
