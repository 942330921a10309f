// Base of every named channel object bound to a (device, channel number)
// pair. Binding enters the channel into the device's channel table; a channel
// that also listens to its device registers through listenToDevice.
//
// The most-derived channel destructor calls withdrawFromDevice() first, while
// the whole object still exists, so that no delivery on another thread can
// reach a half-destroyed channel; this base withdraws again as a safety net,
// which also covers a derived constructor that throws after binding.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Zub {
class IEventListener;
}

namespace Orx {

class IIoDeviceInterface;

class ORLIX_DEVICE_EXPORT IRemoteIoChannel
{
public:
    // No device, channel 0; bound nowhere.
    IRemoteIoChannel();
    // Binds to the device (addChannel). A null device throws CNullPointerException.
    IRemoteIoChannel(IIoDeviceInterface* device, unsigned short channel);
    // A copy names the same (device, channel) but holds no table entry.
    IRemoteIoChannel(const IRemoteIoChannel& other);
    IRemoteIoChannel& operator=(const IRemoteIoChannel& other);
    virtual ~IRemoteIoChannel();

    virtual IIoDeviceInterface* IoInterface() const;
    unsigned short getChannelNr() const { return m_channel; }

protected:
    // Registers listener as the device's listener for this channel; it is
    // withdrawn with the channel.
    void listenToDevice(Zub::IEventListener* listener);
    // Withdraws this channel's listener and channel entries from its device;
    // repeated calls do nothing.
    void withdrawFromDevice();

private:
    friend class IIoDeviceInterface;

    IIoDeviceInterface* m_device;
    unsigned short m_channel;
    // What this object entered into the device's tables.
    bool m_bound = false;
    Zub::IEventListener* m_listener = nullptr;
};

} // namespace Orx
