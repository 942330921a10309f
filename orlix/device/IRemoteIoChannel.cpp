/*
 * Keeps a channel object and its entries in the device's tables in step. The binding constructor
 * enters the object in the channel table and listenToDevice adds a listener entry.
 * withdrawFromDevice takes back just what m_bound and m_listener record, so a copy, which records
 * nothing, withdraws nothing.
 */
#include "orlix/device/IRemoteIoChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/device/IIoDeviceInterface.h"

namespace Orx {

IRemoteIoChannel::IRemoteIoChannel() : m_device(nullptr), m_channel(0) {}

IRemoteIoChannel::IRemoteIoChannel(IIoDeviceInterface* device, unsigned short channel)
    : m_device(device), m_channel(channel)
{
    if (!m_device)
        throwLogged<CNullPointerException>("CNullPointerException",
                                           "Channel " + std::to_string(channel)
                                               + " bound to no device");
    m_device->addChannel(this);
    m_bound = true;
}

IRemoteIoChannel::IRemoteIoChannel(const IRemoteIoChannel& other)
    : m_device(other.m_device), m_channel(other.m_channel)
{
}

IRemoteIoChannel& IRemoteIoChannel::operator=(const IRemoteIoChannel& other)
{
    if (this != &other) {
        // The old entries must go before the two fields change, because they are found through the
        // old device and number. The target ends up unbound, like a copy.
        withdrawFromDevice();
        m_device = other.m_device;
        m_channel = other.m_channel;
    }
    return *this;
}

IRemoteIoChannel::~IRemoteIoChannel()
{
    withdrawFromDevice();
}

IIoDeviceInterface* IRemoteIoChannel::IoInterface() const
{
    return m_device;
}

void IRemoteIoChannel::listenToDevice(Zub::IEventListener* listener)
{
    if (!m_device)
        return;
    m_device->setChannelEventListener(m_channel, listener);
    // After a null listener the entry is already cleared, so nothing is left to withdraw.
    m_listener = listener;
}

void IRemoteIoChannel::withdrawFromDevice()
{
    if (!m_device)
        return;
    if (m_listener) {
        m_device->withdrawChannelEventListener(m_channel, m_listener);
        m_listener = nullptr;
    }
    if (m_bound) {
        m_device->withdrawChannel(this);
        m_bound = false;
    }
}

} // namespace Orx
