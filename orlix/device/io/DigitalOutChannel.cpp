/*
 * Drives one device output, applying the inversion where states pass to and from the device, and
 * owns the PWM timer that switches the output over time. The timer calls back into writeOn, so PWM
 * switching takes the same path, inversion included, as direct switching. PWM calls first need a
 * bound device, then hold its access guard while they work on the timer. Device events are relayed
 * to the channel's listeners.
 */
#include "orlix/device/io/DigitalOutChannel.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/io/ChannelBinding.h"
#include "orlix/device/io/ChannelDevice.h"
#include "orlix/device/io/DigitalOutPWMTimer.h"
#include "orlix/device/io/IDigitalOutInterface.h"

namespace Orx {

CNameServer<CDigitalOutChannel*> CDigitalOutChannel::NameServer;

CDigitalOutChannel::CDigitalOutChannel(const std::string& name, IDigitalOutInterface* device,
                                       unsigned short channel, bool inverted)
    : IIoChannelInterface(name), IRemoteIoChannel(device, channel),
      CNameServerRegistrator<CDigitalOutChannel*>(NameServer, name, this), m_inverted(inverted),
      m_pwm(new CDigitalOutPWMTimer(this))
{
    listenToDevice(this);
}

CDigitalOutChannel::CDigitalOutChannel(IDigitalOutInterface* device, unsigned short channel,
                                       bool inverted)
    : IRemoteIoChannel(device, channel), m_inverted(inverted), m_pwm(new CDigitalOutPWMTimer(this))
{
    listenToDevice(this);
}

CDigitalOutChannel::~CDigitalOutChannel()
{
    // The timer switches through writeOn, which throws without a bound device, so it has to go
    // before the withdrawal.
    m_pwm.reset();
    withdrawFromDevice();
}

// Absent keys set the defaults rather than keeping the current durations. The durations go through
// the guarded setters, so an unbound channel throws before the base class sees the properties.
void CDigitalOutChannel::setProperties(const boost::property_tree::ptree& properties)
{
    setPWMCycleDuration(properties.get_optional<unsigned int>("PWMCycleDuration_ms").value_or(100));
    setPWMOnDuration(properties.get_optional<unsigned int>("PWMOnDuration_ms").value_or(0));
    IIoChannelInterface::setProperties(properties);
}

IDigitalOutInterface* CDigitalOutChannel::boundDevice() const
{
    return channelDevice<IDigitalOutInterface>(*this, *this);
}

void CDigitalOutChannel::writeOn(bool on)
{
    // For an inverted channel, writeOn(true) sends true != true, that is false, to the device;
    // isOn applies the same test, so the state reads back in the caller's terms.
    boundDevice()->writeOutput(deviceChannel(), on != m_inverted);
}

bool CDigitalOutChannel::isOn() const
{
    return boundDevice()->isOn(deviceChannel()) != m_inverted;
}

IDigitalOutInterface* CDigitalOutChannel::digitalOutInterface() const
{
    return IoInterface();
}

// Yields null when the channel is unbound or its device is of another kind, where boundDevice
// throws.
IDigitalOutInterface* CDigitalOutChannel::IoInterface() const
{
    return dynamic_cast<IDigitalOutInterface*>(IRemoteIoChannel::IoInterface());
}

void CDigitalOutChannel::setPWMMode(bool on)
{
    // Starting and stopping may write the output at once, and that write happens with the guard
    // held.
    CDeviceAcessGuard guard(boundDevice()->device());
    if (on)
        m_pwm->start();
    else
        m_pwm->stop();
}

bool CDigitalOutChannel::pwmModeActive() const
{
    CDeviceAcessGuard guard(boundDevice()->device());
    return m_pwm->isPWMActive();
}

void CDigitalOutChannel::setPWMCycleDuration(unsigned int ms)
{
    CDeviceAcessGuard guard(boundDevice()->device());
    m_pwm->setCycleDuration(ms);
}

void CDigitalOutChannel::setPWMOnDuration(unsigned int ms)
{
    CDeviceAcessGuard guard(boundDevice()->device());
    m_pwm->setOnDuration(ms);
}

void CDigitalOutChannel::setPWMDutyCycle(unsigned int percent)
{
    CDeviceAcessGuard guard(boundDevice()->device());
    m_pwm->setPWMDutyCycle(percent);
}

void CDigitalOutChannel::safeWritePWMDutyCycle(unsigned int percent)
{
    CDeviceAcessGuard guard(boundDevice()->device());
    m_pwm->safeSetPWMDutyCycle(percent);
}

void CDigitalOutChannel::pulse(unsigned int on_ms, unsigned int count, unsigned int off_ms)
{
    // Does not touch the PWM mode flag, so triggering a pulse leaves the result of pwmModeActive
    // as it was.
    CDeviceAcessGuard guard(boundDevice()->device());
    m_pwm->triggerPulse(on_ms, count, off_ms);
}

void CDigitalOutChannel::deviceEvent(int code)
{
    emitEvent(code);
}

CDigitalOutChannelFactory::CDigitalOutChannelFactory() = default;
CDigitalOutChannelFactory::~CDigitalOutChannelFactory() = default;

std::string CDigitalOutChannelFactory::getTypeName() const
{
    return "Orx::CDigitalOutChannel";
}

IIoChannelInterface*
CDigitalOutChannelFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const SChannelBinding binding = readChannelBinding(properties);
    const bool inverted = properties.get_optional<bool>("Inverted").value_or(false);
    IDigitalOutInterface* device = IDigitalOutInterface::NameServer.lookup(binding.deviceName);
    return new CDigitalOutChannel(binding.channelName, device, binding.channel, inverted);
}

} // namespace Orx
