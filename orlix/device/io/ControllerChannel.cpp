/*
 * Forwards set points, control values, modes and status queries to one loop of a controller
 * device, resolving the typed device anew on each call. Set points also pass through m_setPoint,
 * which holds the raw value: connecting fills it, writing updates it, and getSetPoint scales it.
 * Device events travel the other way, through deviceEvent to the channel's listeners.
 */
#include "orlix/device/io/ControllerChannel.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/ChannelBinding.h"
#include "orlix/device/io/ChannelDevice.h"
#include "orlix/device/io/IControllerInterface.h"

namespace Orx {

CNameServer<CControllerChannel*> CControllerChannel::NameServer;

CControllerChannel::CControllerChannel(const std::string& name, IControllerInterface* device,
                                       unsigned short channel)
    : IControllerChannel(name), IRemoteIoChannel(device, channel),
      CNameServerRegistrator<CControllerChannel*>(NameServer, name, this)
{
    listenToDevice(this);
}

CControllerChannel::CControllerChannel(IControllerInterface* device, unsigned short channel)
    : IRemoteIoChannel(device, channel)
{
    listenToDevice(this);
}

CControllerChannel::~CControllerChannel()
{
    // Done in this body because once the destructor has finished, a virtual call to deviceEvent no
    // longer reaches this class.
    withdrawFromDevice();
}

// Throws CNullPointerException instead of returning null, so the callers below use the result
// unchecked.
IControllerInterface* CControllerChannel::controller() const
{
    return channelDevice<IControllerInterface>(*this, *this);
}

void CControllerChannel::connectToDevice()
{
    m_setPoint = controller()->readSetpoint(deviceChannel());
}

void CControllerChannel::writeSetPointUnscaled(double raw)
{
    // Device first: if the write throws, the cache keeps the previous set point.
    controller()->writeSetPoint(deviceChannel(), raw);
    m_setPoint = raw;
}

double CControllerChannel::getSetPoint()
{
    // The cache is raw, so the scaling is applied at each read rather than fixed at write time.
    return getScaledValue(m_setPoint);
}

double CControllerChannel::readControlValue()
{
    return controller()->readControlValue(deviceChannel());
}

void CControllerChannel::writeManualControlValue(double value)
{
    controller()->writeManualControlValue(deviceChannel(), value);
}

double CControllerChannel::readActualValueUnscaled()
{
    return controller()->readActualValue(deviceChannel());
}

void CControllerChannel::setEnabled(bool on)
{
    controller()->enableControlLoop(deviceChannel(), on);
}

void CControllerChannel::setManualMode(bool on)
{
    controller()->setManualMode(deviceChannel(), on);
}

bool CControllerChannel::isControlLoopEnabled()
{
    return controller()->isControlLoopEnabled(deviceChannel());
}

unsigned int CControllerChannel::readStatus()
{
    return controller()->readStatus(deviceChannel());
}

void CControllerChannel::startCalibration()
{
    controller()->startCalibration(deviceChannel());
}

void CControllerChannel::deviceEvent(int code)
{
    emitEvent(code);
}

CControllerChannelFactory::CControllerChannelFactory() = default;
CControllerChannelFactory::~CControllerChannelFactory() = default;

std::string CControllerChannelFactory::getTypeName() const
{
    return "Orx::CControllerChannel";
}

IIoChannelInterface*
CControllerChannelFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const SChannelBinding binding = readChannelBinding(properties);
    IControllerInterface* device = IControllerInterface::NameServer.lookup(binding.deviceName);
    return new CControllerChannel(binding.channelName, device, binding.channel);
}

} // namespace Orx
