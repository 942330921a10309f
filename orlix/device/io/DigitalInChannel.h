// A named digital input: one input of a digital-input device, optionally
// inverted. Device events for the input are passed on to the listeners.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/device/IRemoteIoChannel.h"
#include "orlix/device/orlix_device_export.h"
#include "zub/EventListener.h"

#include <string>

namespace Orx {

class IDigitalInInterface;

class ORLIX_DEVICE_EXPORT CDigitalInChannel : public IIoChannelInterface,
                                              public IRemoteIoChannel,
                                              public CNameServerRegistrator<CDigitalInChannel*>,
                                              public Zub::IEventListener
{
public:
    static CNameServer<CDigitalInChannel*> NameServer;

    CDigitalInChannel(const std::string& name, IDigitalInInterface* device, unsigned short channel,
                      bool inverted);
    CDigitalInChannel(IDigitalInInterface* device, unsigned short channel, bool inverted);
    // Bound to no device: reports state for ever, not inverted.
    CDigitalInChannel(const bool& state, bool unused);
    ~CDigitalInChannel() override;

    // The device's state exclusive-or inverted; no lock.
    bool isOn() const;
    bool isInverted() const { return m_inverted; }

    void deviceEvent(int code) override;

private:
    bool m_inverted;
    bool m_idleState = false;
};

class ORLIX_DEVICE_EXPORT CDigitalInChannelFactory : public IIoChannelFactory
{
public:
    CDigitalInChannelFactory();
    ~CDigitalInChannelFactory() override;
    std::string getTypeName() const override;

protected:
    // "Device", the name, "ChannelNo" and the optional boolean "Inverted".
    IIoChannelInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
