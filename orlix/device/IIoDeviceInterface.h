// The channel side of every device-side I/O interface: per channel number the
// one listener a channel object registered and the channel object bound to
// that number, and the delivery of device events to a channel's listener.
//
// Entries are withdrawn by the channel objects when they go (see
// IRemoteIoChannel), so a device never calls a destroyed channel. The order
// of the virtual operations is shared by every driver library; do not reorder.
#pragma once

#include "orlix/device/orlix_device_export.h"

#include <cstddef>
#include <memory>

namespace Zub {
class IEventListener;
}

namespace Orx {

class IDeviceInterface;
class IRemoteIoChannel;
class IIoDeviceInterfacePrivate;

class ORLIX_DEVICE_EXPORT IIoDeviceInterface
{
public:
    // Channel number of emitChannelEvent that addresses every channel.
    static const unsigned short ALL_CHANNELS = 0xFFFF;

    // Both tables start with 32 empty entries.
    IIoDeviceInterface();
    // Copies both tables entry for entry.
    IIoDeviceInterface(const IIoDeviceInterface& other);
    IIoDeviceInterface& operator=(const IIoDeviceInterface& other);
    // Bound channels that still name this device forget it.
    virtual ~IIoDeviceInterface();

    virtual unsigned short getNoOfChannels() const = 0;
    // The device object that owns this I/O part.
    virtual IDeviceInterface* device() = 0;
    // One listener per channel; null clears the entry. The listener table
    // grows to the next multiple of 32 above channel.
    virtual void setChannelEventListener(unsigned short channel, Zub::IEventListener* listener);
    // Binds the channel under its number. The channel table doubles, or grows
    // to twice the number when doubling is not enough.
    virtual void addChannel(IRemoteIoChannel* channel);

    // Delivers code to the channel's listener in the caller's thread. A channel
    // not below getNoOfChannels() throws std::out_of_range (logged first);
    // ALL_CHANNELS visits every channel below getNoOfChannels().
    void emitChannelEvent(unsigned short channel, int code);
    // Channel in bits 8-15, code in bits 0-7; bits 16-31 are ignored.
    void emitChannelEvent(int packed);
    // Null when no channel is bound to the number.
    IRemoteIoChannel* findRegisteredRemoteIoChannel(unsigned short channel) const;

    // Clear an entry only while it still names the given object, so a newer
    // binding of the same number stays. A withdrawn listener is not called
    // again; when a delivery to it is running on another thread, the
    // withdrawal waits for that delivery to end.
    void withdrawChannelEventListener(unsigned short channel, Zub::IEventListener* listener);
    void withdrawChannel(IRemoteIoChannel* channel);

    std::size_t listenerTableSize() const;
    std::size_t channelTableSize() const;

private:
    void emitSingleChannelEvent(unsigned short channel, int code);

    std::unique_ptr<IIoDeviceInterfacePrivate> d;
};

} // namespace Orx
