/*
 * Reads one device input in three steps: fetch the raw value, pass it through the current filter,
 * apply the current scaling. Configuration can replace filter and scaling, and clients can swap
 * the filter while others read, so the filter pointer and its history are shared state under
 * m_filterMutex. The factory resolves a configured device name and builds the channel, which
 * listens to its device from construction until its destructor withdraws it.
 */
#include "orlix/device/io/AnalogInChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/ScalingInterface.h"
#include "orlix/device/io/AnalogInNullFilter.h"
#include "orlix/device/io/ChannelBinding.h"
#include "orlix/device/io/ChannelDevice.h"
#include "orlix/device/io/IAnalogInFilterInterface.h"
#include "orlix/device/io/IAnalogInInterface.h"

namespace Orx {

CNameServer<CAnalogInChannel*> CAnalogInChannel::NameServer;

CAnalogInChannel::CAnalogInChannel(const std::string& name, IAnalogInInterface* device,
                                   unsigned short channel)
    : IIoChannelInterface(name), IRemoteIoChannel(device, channel), IScalable(),
      CNameServerRegistrator<CAnalogInChannel*>(NameServer, name, this),
      m_filter(new CAnalogInNullFilter)
{
    // An event may arrive as soon as the channel listens, so the filter and the registration have
    // to be in place before this call.
    listenToDevice(this);
}

CAnalogInChannel::CAnalogInChannel(IAnalogInInterface* device, unsigned short channel)
    : IRemoteIoChannel(device, channel), m_filter(new CAnalogInNullFilter)
{
    listenToDevice(this);
}

CAnalogInChannel::~CAnalogInChannel()
{
    // Withdraws while the filter and the mutex still exist; they are destroyed only after this
    // body ends.
    withdrawFromDevice();
}

void CAnalogInChannel::setProperties(const boost::property_tree::ptree& properties)
{
    IIoChannelInterface::setProperties(properties);
    if (const auto filter = properties.get_child_optional("Filter")) {
        // The old filter stays when the new one cannot be built.
        std::unique_ptr<IAnalogInFilterInterface> created(
            IAnalogInFilterInterface::createFilter(*filter));
        // Building the filter stays outside the lock, so readers wait only for the swap.
        std::lock_guard<std::mutex> lock(m_filterMutex);
        m_filter = std::move(created);
    }
    const auto factor = properties.get_optional<double>("ScalingFactor");
    const auto offset = properties.get_optional<double>("ScalingOffset");
    // One of the two values alone changes nothing. When both are present, a "Scaling" child still
    // wins because its scaling is set afterwards.
    if (factor && offset)
        setDefaultScaling(new CLinearScaling(*factor, *offset));
    if (properties.get_child_optional("Scaling"))
        setDefaultScaling(IScalingInterface::createScaling(properties));
}

double CAnalogInChannel::readRawDeviceInput()
{
    return analogInDevice()->readInput(deviceChannel());
}

double CAnalogInChannel::readInput()
{
    // The device is read before the filter lock is taken, so a slow device does not hold up
    // setFilter or clearFilter.
    const double raw = readRawDeviceInput();
    return getScaledValue(filterRawValue(raw));
}

double CAnalogInChannel::filterRawValue(double raw)
{
    std::lock_guard<std::mutex> lock(m_filterMutex);
    return m_filter->filterValue(raw);
}

unsigned int CAnalogInChannel::readStatus()
{
    return analogInDevice()->readStatus(deviceChannel());
}

void CAnalogInChannel::startCalibration()
{
    analogInDevice()->startCalibration(deviceChannel());
}

void CAnalogInChannel::resetDefaultScaling()
{
    IScalable::resetDefaultScaling();
    // The client's scaling has to be dropped first; in the reverse order the stored entry would be
    // read into that scaling instead of the default.
    scaling()->setProperties(properties());
}

void CAnalogInChannel::deviceEvent(int code)
{
    emitEvent(code);
}

IAnalogInInterface* CAnalogInChannel::analogInDevice() const
{
    return channelDevice<IAnalogInInterface>(*this, *this);
}

void CAnalogInChannel::clearFilter()
{
    auto nullFilter = std::make_unique<CAnalogInNullFilter>();
    std::lock_guard<std::mutex> lock(m_filterMutex);
    m_filter = std::move(nullFilter);
}

void CAnalogInChannel::setFilter(IAnalogInFilterInterface* filter)
{
    if (!filter)
        throwLogged<CNullPointerException>("CNullPointerException",
                                           "Null filter for channel " + getName());
    std::lock_guard<std::mutex> lock(m_filterMutex);
    // Resetting to the pointer already held would delete the filter and leave the channel with a
    // dangling pointer.
    if (filter != m_filter.get())
        m_filter.reset(filter);
}

CAnalogInChannelFactory::CAnalogInChannelFactory() = default;
CAnalogInChannelFactory::~CAnalogInChannelFactory() = default;

std::string CAnalogInChannelFactory::getTypeName() const
{
    return "Orx::CAnalogInChannel";
}

IIoChannelInterface*
CAnalogInChannelFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const SChannelBinding binding = readChannelBinding(properties);
    IAnalogInInterface* device = IAnalogInInterface::NameServer.lookup(binding.deviceName);
    // The virtual call lets a derived factory supply its own channel class while keeping this
    // binding and lookup.
    return createAnalogInChannel(binding.channelName, device, binding.channel);
}

CAnalogInChannel* CAnalogInChannelFactory::createAnalogInChannel(const std::string& name,
                                                                 IAnalogInInterface* device,
                                                                 unsigned short channel)
{
    return new CAnalogInChannel(name, device, channel);
}

} // namespace Orx
