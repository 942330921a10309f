/*
 * Keeps one event listener and one remote channel object per channel number, and passes channel
 * events on to the listeners. Each emit ends in deliver, which looks the listener up under the
 * mutex, records the call in running and then calls the listener without the lock, so that it may
 * use this interface itself. withdrawChannelEventListener relies on that record to wait until no
 * other thread is still inside the listener. Both tables hold plain pointers and own nothing, so
 * listeners and channels must be withdrawn before they die.
 */
#include "orlix/device/IIoDeviceInterface.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/device/IRemoteIoChannel.h"
#include "zub/EventListener.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Orx {

class IIoDeviceInterfacePrivate
{
public:
    // One delivery in progress: the listener being called and the caller.
    struct CDelivery
    {
        Zub::IEventListener* listener;
        std::thread::id thread;
    };

    // Guards both tables and the running deliveries; never held while a
    // listener runs.
    mutable std::mutex mutex;
    std::condition_variable deliveryEnded;
    std::vector<Zub::IEventListener*> listeners = std::vector<Zub::IEventListener*>(32, nullptr);
    std::vector<IRemoteIoChannel*> channels = std::vector<IRemoteIoChannel*>(32, nullptr);
    std::vector<CDelivery> running;

    bool isRunningElsewhere(const Zub::IEventListener* listener) const
    {
        const std::thread::id self = std::this_thread::get_id();
        return std::any_of(running.begin(), running.end(), [&](const CDelivery& delivery) {
            return delivery.listener == listener && delivery.thread != self;
        });
    }

    // Calls the channel's listener, if any, outside the lock.
    void deliver(unsigned short channel, int code)
    {
        Zub::IEventListener* listener = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (channel < listeners.size())
                listener = listeners[channel];
            if (!listener)
                return;
            // Recorded under the same lock as the lookup. With a gap between the two, a withdrawal
            // could return while this thread was just about to call the listener.
            running.push_back(CDelivery{listener, std::this_thread::get_id()});
        }
        // Its destructor removes the record even when deviceEvent throws; otherwise a later
        // withdrawal would wait forever.
        CDeliveryEnd end{this, listener};
        listener->deviceEvent(code);
    }

private:
    struct CDeliveryEnd
    {
        IIoDeviceInterfacePrivate* d;
        Zub::IEventListener* listener;
        ~CDeliveryEnd()
        {
            {
                std::lock_guard<std::mutex> lock(d->mutex);
                const std::thread::id self = std::this_thread::get_id();
                // Removes a single entry, because a listener that triggers its own channel again
                // on the same thread has one entry for each nested call.
                const auto it = std::find_if(d->running.begin(), d->running.end(),
                                             [&](const CDelivery& delivery) {
                                                 return delivery.listener == listener
                                                        && delivery.thread == self;
                                             });
                if (it != d->running.end())
                    d->running.erase(it);
            }
            d->deliveryEnded.notify_all();
        }
    };
};

IIoDeviceInterface::IIoDeviceInterface() : d(new IIoDeviceInterfacePrivate) {}

// Copies the table entries but not the running deliveries, which belong to other. The channels
// themselves are not rebound to the copy.
IIoDeviceInterface::IIoDeviceInterface(const IIoDeviceInterface& other)
    : d(new IIoDeviceInterfacePrivate)
{
    std::lock_guard<std::mutex> lock(other.d->mutex);
    d->listeners = other.d->listeners;
    d->channels = other.d->channels;
}

IIoDeviceInterface& IIoDeviceInterface::operator=(const IIoDeviceInterface& other)
{
    if (this != &other) {
        // Locks both mutexes without a fixed order, so a = b and b = a on two threads cannot
        // deadlock.
        std::scoped_lock lock(d->mutex, other.d->mutex);
        d->listeners = other.d->listeners;
        d->channels = other.d->channels;
    }
    return *this;
}

IIoDeviceInterface::~IIoDeviceInterface()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (IRemoteIoChannel* channel : d->channels) {
        // A copied table may list channels bound to another device, and those are left alone. Each
        // entry is dereferenced here, so a channel must not be destroyed while still listed.
        if (channel && channel->m_device == this) {
            channel->m_device = nullptr;
            channel->m_bound = false;
            channel->m_listener = nullptr;
        }
    }
}

void IIoDeviceInterface::setChannelEventListener(unsigned short channel,
                                                 Zub::IEventListener* listener)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Grows to the next multiple of 32: channel 40 gives (40 / 32 + 1) * 32 = 64 slots, and
    // channel 64 gives 96.
    if (channel >= d->listeners.size())
        d->listeners.resize((channel / 32u + 1u) * 32u, nullptr);
    d->listeners[channel] = listener;
}

void IIoDeviceInterface::addChannel(IRemoteIoChannel* channel)
{
    if (!channel)
        return;
    const std::size_t number = channel->getChannelNr();
    std::lock_guard<std::mutex> lock(d->mutex);
    const std::size_t size = d->channels.size();
    if (number >= size) {
        // From 32 slots, number 40 doubles the table to 64, while number 70 lies beyond that and
        // gives 140.
        const std::size_t grown = number >= 2 * size ? 2 * number : 2 * size;
        d->channels.resize(std::max(grown, number + 1), nullptr);
    }
    d->channels[number] = channel;
}

void IIoDeviceInterface::emitChannelEvent(unsigned short channel, int code)
{
    if (channel != ALL_CHANNELS) {
        emitSingleChannelEvent(channel, code);
        return;
    }
    // The channel count is asked again at every step.
    for (int i = 0; i < static_cast<int>(getNoOfChannels()); ++i)
        d->deliver(static_cast<unsigned short>(i), code);
}

// Unpacks the channel from bits 8 to 15 and the code from bits 0 to 7, ignoring higher bits:
// 0x0305 is code 5 on channel 3.
void IIoDeviceInterface::emitChannelEvent(int packed)
{
    const auto bits = static_cast<unsigned int>(packed);
    emitChannelEvent(static_cast<unsigned short>((bits >> 8) & 0xFFu),
                     static_cast<int>(bits & 0xFFu));
}

void IIoDeviceInterface::emitSingleChannelEvent(unsigned short channel, int code)
{
    // The limit is the device's channel count, not the table size. With 8 channels, channel 8
    // throws and the message names 7 as the maximum; with none it names -1.
    const unsigned short count = getNoOfChannels();
    if (channel >= count) {
        throwLogged<std::out_of_range>(
            "std::out_of_range", "Channel number " + std::to_string(channel)
                                     + " out of range (max. channel "
                                     + std::to_string(static_cast<int>(count) - 1) + ").");
    }
    d->deliver(channel, code);
}

// An unknown number gives null, not an exception. The lock covers only the lookup, so the caller
// must keep the channel from being destroyed meanwhile.
IRemoteIoChannel* IIoDeviceInterface::findRegisteredRemoteIoChannel(unsigned short channel) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return channel < d->channels.size() ? d->channels[channel] : nullptr;
}

void IIoDeviceInterface::withdrawChannelEventListener(unsigned short channel,
                                                      Zub::IEventListener* listener)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // The slot is cleared only if it still holds this listener, so a successor set in the meantime
    // stays. The wait below releases the mutex, which finishing deliveries need, and covers calls
    // to this listener on any channel.
    if (channel < d->listeners.size() && d->listeners[channel] == listener)
        d->listeners[channel] = nullptr;
    // A listener that withdraws itself from inside its own delivery does not
    // wait for itself.
    d->deliveryEnded.wait(lock, [&] { return !d->isRunningElsewhere(listener); });
}

void IIoDeviceInterface::withdrawChannel(IRemoteIoChannel* channel)
{
    if (!channel)
        return;
    // The channel must still report the number it was added under; otherwise its entry is not
    // found and stays in the table.
    const unsigned short number = channel->getChannelNr();
    std::lock_guard<std::mutex> lock(d->mutex);
    if (number < d->channels.size() && d->channels[number] == channel)
        d->channels[number] = nullptr;
}

// Counts slots, empty ones included, so it starts at 32 with no listener set.
std::size_t IIoDeviceInterface::listenerTableSize() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->listeners.size();
}

std::size_t IIoDeviceInterface::channelTableSize() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->channels.size();
}

} // namespace Orx
