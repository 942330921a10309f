// The digital outputs of a CiA 401 generic I/O node as a digital output
// device: one channel per output line, written in groups of eight (6200h,
// sub-index group + 1), at most four groups, through an output image read
// from the node once.
#pragma once

#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>
#include <string>

namespace Zub {
class CDS401GenericIoDevice;
}

namespace Orx {

class CDigitalOutCANopenDS401Private;

class ORLIX_CANOPEN_EXPORT CDigitalOutCANopenDS401 : public IDigitalOutInterface, public CCANopenDeviceImpl
{
public:
    CDigitalOutCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device);
    ~CDigitalOutCANopenDS401() override;

    // Binds the digital output functionality; none: code 515. The image is
    // read on first use.
    void connectToDevice() override;

    // Every operation before a successful connect: code 515 "is not connected".
    void writeOutput(unsigned char channel, bool on) override;
    // Only groups the mask touches are sent, each under the device lock with
    // its change events (code 2); 1-, 16- and 32-bit nodes are refused.
    void writeOutputs(std::uint32_t mask, std::uint32_t values) override;
    std::uint32_t readOutputs() override;
    bool isOn(unsigned char channel) const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;
    uint32_t readLastDevErr() override;

    // Reads the whole image from the node again.
    void refreshOutputImage();
    // Takes a group's state as the node reported it; events for changed bits.
    void updateOutputGroup(unsigned char group, unsigned char value);

private:
    std::unique_ptr<CDigitalOutCANopenDS401Private> d;
};

} // namespace Orx
