// The analog outputs of a CiA 401 generic I/O node as an analog output
// device: raw values truncated to the node's output width (6410h-6412h),
// read back by SDO as unsigned numbers of that width.
#pragma once

#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>
#include <string>

namespace Zub {
class CDS401GenericIoDevice;
}

namespace Orx {

class CAnalogOutCANopenDS401Private;

class ORLIX_CANOPEN_EXPORT CAnalogOutCANopenDS401 : public IAnalogOutInterface, public CCANopenDeviceImpl
{
public:
    CAnalogOutCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device);
    ~CAnalogOutCANopenDS401() override;

    // Binds the node's analog output functionality; none: code 515.
    void connectToDevice() override;

    // Every operation before a successful connect: code 515 "is not connected".
    // Channels are taken to their low 8 bits.
    void writeOutput(unsigned int channel, double raw) override;
    double readOutput(unsigned int channel) override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

private:
    std::unique_ptr<CAnalogOutCANopenDS401Private> d;
};

} // namespace Orx
