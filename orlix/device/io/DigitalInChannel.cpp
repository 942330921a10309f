/*
 * Reports the state of one device input, with optional inversion, and relays the device's events
 * to listeners. The state is fetched from the device on each query; a channel without a matching
 * device answers with its stored idle state instead of throwing. The factory reads the binding and
 * the optional inversion flag, then looks up the device by name.
 */
#include "orlix/device/io/DigitalInChannel.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/IDigitalInInterface.h"

#include "orlix/device/io/ChannelBinding.h"

namespace Orx {

CNameServer<CDigitalInChannel*> CDigitalInChannel::NameServer;

CDigitalInChannel::CDigitalInChannel(const std::string& name, IDigitalInInterface* device,
                                     unsigned short channel, bool inverted)
    : IIoChannelInterface(name), IRemoteIoChannel(device, channel),
      CNameServerRegistrator<CDigitalInChannel*>(NameServer, name, this), m_inverted(inverted)
{
    listenToDevice(this);
}

CDigitalInChannel::CDigitalInChannel(IDigitalInInterface* device, unsigned short channel,
                                     bool inverted)
    : IRemoteIoChannel(device, channel), m_inverted(inverted)
{
    listenToDevice(this);
}

// The second argument is ignored, and no listener is set up, as there is no device to hear from.
CDigitalInChannel::CDigitalInChannel(const bool& state, bool)
    : m_inverted(false), m_idleState(state)
{
}

CDigitalInChannel::~CDigitalInChannel()
{
    withdrawFromDevice();
}

bool CDigitalInChannel::isOn() const
{
    // The idle state skips the inversion: even an inverted channel built with a device reads false
    // once it is unbound, since m_idleState then has its default.
    IIoDeviceInterface* bound = IoInterface();
    if (!bound)
        return m_idleState;
    const auto* device = dynamic_cast<const IDigitalInInterface*>(bound);
    if (!device)
        return m_idleState;
    // Inequality of two bools is exclusive-or: device on and inverted gives true != true, so the
    // channel reads off.
    return device->isOn(static_cast<unsigned char>(getChannelNr() & 0xFFu)) != m_inverted;
}

void CDigitalInChannel::deviceEvent(int code)
{
    emitEvent(code);
}

CDigitalInChannelFactory::CDigitalInChannelFactory() = default;
CDigitalInChannelFactory::~CDigitalInChannelFactory() = default;

std::string CDigitalInChannelFactory::getTypeName() const
{
    return "Orx::CDigitalInChannel";
}

IIoChannelInterface*
CDigitalInChannelFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const SChannelBinding binding = readChannelBinding(properties);
    const bool inverted = properties.get_optional<bool>("Inverted").value_or(false);
    IDigitalInInterface* device = IDigitalInInterface::NameServer.lookup(binding.deviceName);
    return new CDigitalInChannel(binding.channelName, device, binding.channel, inverted);
}

} // namespace Orx
