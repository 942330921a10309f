/*
 * Binds one analog input to a buffered device and keeps the scaling set in the device in step with
 * the channel's. Setting, removing or resetting a scaling, and a change signalled by the current
 * one, each lead to setInputScaling for the channel's input. A CUserScaling is split: the layer
 * underneath goes to the base class and the device, while the object itself stays in
 * m_userScaling. The factory builds such a channel from a property tree entry.
 */
#include "orlix/device/io/BufferedAnalogInChannel.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/ScalingInterface.h"
#include "orlix/device/UserScaling.h"
#include "orlix/device/io/ChannelBinding.h"
#include "orlix/device/io/ChannelDevice.h"
#include "orlix/device/io/IAnalogInFilterInterface.h"
#include "orlix/device/io/IBufferedAnalogInInterface.h"
#include "orlix/device/io/ISampleBufferInterface.h"

#include <stdexcept>

namespace Orx {

CNameServer<CBufferedAnalogInChannel*> CBufferedAnalogInChannel::NameServer;

CBufferedAnalogInChannel::CBufferedAnalogInChannel(const std::string& name,
                                                   IBufferedAnalogInInterface* device,
                                                   unsigned short channel)
    : CAnalogInChannel(name, device, channel),
      CNameServerRegistrator<CBufferedAnalogInChannel*>(NameServer, name, this)
{
}

CBufferedAnalogInChannel::CBufferedAnalogInChannel(IBufferedAnalogInInterface* device,
                                                   unsigned short channel)
    : CAnalogInChannel(device, channel)
{
}

CBufferedAnalogInChannel::~CBufferedAnalogInChannel()
{
    withdrawFromDevice();
    // A plain boost connection does not disconnect when it is destroyed, and the slot captures
    // this, so a scaling that outlives the channel could otherwise still call into it.
    m_scalingChanged.disconnect();
}

double CBufferedAnalogInChannel::readInput()
{
    return filterRawValue(readRawDeviceInput());
}

void CBufferedAnalogInChannel::watchCurrentScaling()
{
    // Cut the old link first, or a replaced scaling could still trigger an update; with no current
    // scaling the connection stays disconnected.
    m_scalingChanged.disconnect();
    if (IScalingInterface* current = scaling())
        m_scalingChanged = current->changedSignal().connect([this] { onScalingChanged(); });
}

void CBufferedAnalogInChannel::setScaling(IScalingInterface* scaling)
{
    // Stays empty for a plain scaling, so the move further down also drops any user scaling held
    // before.
    std::unique_ptr<CUserScaling> user;
    IScalingInterface* target = scaling;
    if (auto* userScaling = dynamic_cast<CUserScaling*>(scaling)) {
        // Only the layer underneath reaches the device; the channel keeps the
        // user scaling object, and the scalable part owns that layer.
        target = userScaling->deviceScaling() ? userScaling->deviceScaling() : defaultScaling();
        // A layer the user scaling does not own is accepted only if it is this channel's default
        // or current scaling; others are rejected here, before the channel or the device has been
        // changed.
        if (!userScaling->ownsDeviceScaling() && target != defaultScaling()
            && target != this->scaling())
            throwLogged<std::invalid_argument>(
                "std::invalid_argument",
                "User scaling stacked on a scaling of another channel set on channel " + getName());
        // When the held object is set again, release() hands it over first; otherwise two
        // unique_ptrs would own it and the move below would delete the object it is meant to keep.
        user.reset(userScaling == m_userScaling.get() ? m_userScaling.release() : userScaling);
        user->releaseDeviceScaling();
    }
    IScalable::setScaling(target);
    m_userScaling = std::move(user);
    watchCurrentScaling();
    bufferedAnalogInDevice()->setInputScaling(deviceChannel(), target);
}

IScalingInterface* CBufferedAnalogInChannel::removeScaling()
{
    // The device is switched to the default first, so it is no longer set to the scaling that is
    // about to be handed to the caller.
    bufferedAnalogInDevice()->setInputScaling(deviceChannel(), defaultScaling());
    IScalingInterface* removed = IScalable::removeScaling();
    m_userScaling.reset();
    watchCurrentScaling();
    return removed;
}

void CBufferedAnalogInChannel::resetDefaultScaling()
{
    CAnalogInChannel::resetDefaultScaling();
    m_userScaling.reset();
    watchCurrentScaling();
    bufferedAnalogInDevice()->setInputScaling(deviceChannel(), defaultScaling());
}

void CBufferedAnalogInChannel::onScalingChanged()
{
    bufferedAnalogInDevice()->setInputScaling(deviceChannel(), scaling());
}

IBufferedAnalogInInterface* CBufferedAnalogInChannel::bufferedAnalogInDevice() const
{
    return channelDevice<IBufferedAnalogInInterface>(*this, *this);
}

void CBufferedAnalogInChannel::setBuffer(std::shared_ptr<ISampleBufferInterface> buffer)
{
    bufferedAnalogInDevice()->setBuffer(std::move(buffer), deviceChannel());
}

std::shared_ptr<ISampleBufferInterface> CBufferedAnalogInChannel::sampleBuffer() const
{
    return bufferedAnalogInDevice()->buffer(deviceChannel());
}

void CBufferedAnalogInChannel::setInputRangeRaw(double lower, double upper)
{
    bufferedAnalogInDevice()->setChannelRange(deviceChannel(), CValueRange<double>(lower, upper));
}

CBufferedAnalogInChannelFactory::CBufferedAnalogInChannelFactory() = default;
CBufferedAnalogInChannelFactory::~CBufferedAnalogInChannelFactory() = default;

std::string CBufferedAnalogInChannelFactory::getTypeName() const
{
    return "Orx::CBufferedAnalogInChannel";
}

IIoChannelInterface*
CBufferedAnalogInChannelFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const SChannelBinding binding = readChannelBinding(properties);
    IBufferedAnalogInInterface* device = IBufferedAnalogInInterface::NameServer.lookup(binding.deviceName);
    // Goes through the virtual hook, so a derived factory can supply its own channel class and
    // keep this parsing.
    return createAnalogInChannel(binding.channelName, device, binding.channel);
}

CBufferedAnalogInChannel*
CBufferedAnalogInChannelFactory::createAnalogInChannel(const std::string& name,
                                                       IBufferedAnalogInInterface* device,
                                                       unsigned short channel)
{
    return new CBufferedAnalogInChannel(name, device, channel);
}

} // namespace Orx
