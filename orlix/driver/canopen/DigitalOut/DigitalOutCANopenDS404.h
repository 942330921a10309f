// The digital output block of a CiA 404 measuring device as a digital output
// device: outputs in groups of eight (6200h, sub-index group + 1), at most
// four groups, through an output image read from the node once. Made by the
// CiA 404 multi-I/O device only.
#pragma once

#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>
#include <string>

namespace Zub {
class CDS404MeasurementDevice;
}

namespace Orx {

class CDigitalOutCANopenDS404Private;

class ORLIX_CANOPEN_EXPORT CDigitalOutCANopenDS404 : public IDigitalOutInterface, public CCANopenDeviceImpl
{
public:
    CDigitalOutCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device);
    ~CDigitalOutCANopenDS404() override;

    // Binds the digital output block; none: code 515.
    void connectToDevice() override;

    // Every operation before a successful connect: code 515 "is not connected".
    void writeOutput(unsigned char channel, bool on) override;
    void writeOutputs(std::uint32_t mask, std::uint32_t values) override;
    std::uint32_t readOutputs() override;
    bool isOn(unsigned char channel) const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

    void refreshOutputImage();
    void updateOutputGroup(unsigned char group, unsigned char value);

private:
    std::unique_ptr<CDigitalOutCANopenDS404Private> d;
};

} // namespace Orx
