// The master's profile object of a CiA 406 encoder (logical device 0): its
// position (6020h sub 1) and speed (6030h sub 1), from the image while the
// node is operational and the value mapped, else by SDO; position changes
// that arrive in PDOs go to the encoder's own listener as event 2.
#pragma once

#include "parlo/device/LogicalDevice.h"

#include <memory>

namespace Zub {
namespace DS406 {

class CEncoderDevicePrivate;

// The event id of a changed position value.
constexpr int EVENT_POSITION_CHANGED = 2;

class PARLO_EXPORT CEncoderDevice : public CLogicalDevice
{
public:
    explicit CEncoderDevice(CRemoteDevice* device);
    ~CEncoderDevice() override;

    // Signed 32 bits.
    int readPosition(int& position);
    // Signed 16 bits.
    int readSpeed(short& speed);
    // The encoder's own listener; may be replaced or cleared (null) at any
    // time, from any thread.
    void setEventListener(IEventListener* listener);

    // Reads the device type and writes the encoder type (bits 16-23) to
    // standard output.
    int initCommParam() override;
    const char* getEmcyErrMsg(int code) const override;

protected:
    // Event 2 with the channel (sub-index - 1) for changes of 6020h.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;
    // The listener's deviceEvent with (channel << 8) | id; nothing without one.
    void emitEvent(int eventId, unsigned char channel);

private:
    std::unique_ptr<CEncoderDevicePrivate> d;
};

} // namespace DS406
} // namespace Zub
