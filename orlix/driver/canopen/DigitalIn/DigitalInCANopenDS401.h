// The digital inputs of a CiA 401 generic I/O node as a digital input device:
// one channel per input line, read in groups of eight (6000h, sub-index group
// + 1), at most four groups. Group changes that arrive in PDOs become channel
// events 1 for each line that changed.
#pragma once

#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/EventListener.h"

#include <memory>
#include <string>

namespace Zub {
class CDS401GenericIoDevice;
}

namespace Orx {

class CDigitalInCANopenDS401Private;

class ORLIX_CANOPEN_EXPORT CDigitalInCANopenDS401 : public IDigitalInInterface,
                                                    public CCANopenDeviceImpl,
                                                    public Zub::IEventListener
{
public:
    CDigitalInCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device);
    // Stops listening to the functionality.
    ~CDigitalInCANopenDS401() override;

    // Binds the digital input functionality; none: code 515.
    void connectToDevice() override;

    // Before a successful connect: code 515 "is not properly connected".
    // 1-, 16- and 32-bit nodes are refused with code 515.
    bool isOn(unsigned char channel) const override;
    std::uint32_t getInputs() const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

    // From the stack's event thread: events for the lines of the group that
    // changed since the last one (all lines start as on). A failed read or a
    // group the driver does not serve emits nothing; nothing thrown leaves it.
    void deviceEvent(int event) override;

private:
    std::unique_ptr<CDigitalInCANopenDS401Private> d;
};

} // namespace Orx
