// The device side of digital outputs; bit n of the words is channel n.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/device/IIoDeviceInterface.h"
#include "orlix/device/orlix_device_export.h"

#include <cstdint>
#include <string>

namespace Orx {

class ORLIX_DEVICE_EXPORT IDigitalOutInterface
    : public CNameServerRegistrator<IDigitalOutInterface*>,
      public IIoDeviceInterface
{
public:
    static CNameServer<IDigitalOutInterface*> NameServer;

    IDigitalOutInterface();
    explicit IDigitalOutInterface(const std::string& name);
    IDigitalOutInterface(const IDigitalOutInterface& other);
    IDigitalOutInterface& operator=(const IDigitalOutInterface& other);
    ~IDigitalOutInterface() override;

    virtual void writeOutput(unsigned char channel, bool on) = 0;
    // Writes the outputs selected by mask with the states in values.
    virtual void writeOutputs(std::uint32_t mask, std::uint32_t values) = 0;
    virtual std::uint32_t readOutputs() = 0;
    virtual bool isOn(unsigned char channel) const = 0;
};

} // namespace Orx
