// The device side of digital inputs; bit n of getInputs is channel n.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/device/IIoDeviceInterface.h"
#include "orlix/device/orlix_device_export.h"

#include <cstdint>
#include <string>

namespace Orx {

// Both readings are const, so a driver that caches or locks inside them needs mutable members.
class ORLIX_DEVICE_EXPORT IDigitalInInterface : public CNameServerRegistrator<IDigitalInInterface*>,
                                                public IIoDeviceInterface
{
public:
    static CNameServer<IDigitalInInterface*> NameServer;

    IDigitalInInterface();
    explicit IDigitalInInterface(const std::string& name);
    IDigitalInInterface(const IDigitalInInterface& other);
    IDigitalInInterface& operator=(const IDigitalInInterface& other);
    ~IDigitalInInterface() override;

    // An 8-bit number can name more channels than getInputs has bits.
    virtual bool isOn(unsigned char channel) const = 0;
    // Covers channels 0 to 31; with only 0 and 2 on, the result is 5.
    virtual std::uint32_t getInputs() const = 0;
};

} // namespace Orx
