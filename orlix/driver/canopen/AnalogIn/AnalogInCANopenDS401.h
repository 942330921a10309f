// The analog inputs of a CiA 401 generic I/O node as an analog input device:
// raw signed values of the node's analog input functionality (6400h-6402h),
// by channel. Input changes that arrive in PDOs become channel events 1.
#pragma once

#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/EventListener.h"

#include <memory>
#include <string>

namespace Zub {
class CDS401GenericIoDevice;
}

namespace Orx {

class CAnalogInCANopenDS401Private;

class ORLIX_CANOPEN_EXPORT CAnalogInCANopenDS401 : public IAnalogInInterface,
                                                   public CCANopenDeviceImpl,
                                                   public Zub::IEventListener
{
public:
    CAnalogInCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device);
    // Stops listening to the functionality.
    ~CAnalogInCANopenDS401() override;

    // Binds the node's analog input functionality; none: code 515.
    void connectToDevice() override;

    // Before a successful connect: code 515 "is not connected".
    double readInput(unsigned char channel) override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

    // From the stack's event thread; nothing thrown leaves it.
    void deviceEvent(int event) override;

private:
    std::unique_ptr<CAnalogInCANopenDS401Private> d;
};

} // namespace Orx
