// A named digital output: one output of a digital-output device, optionally
// inverted, with a software PWM. Switching takes no lock; the PWM operations
// run under the device's access lock.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/device/IRemoteIoChannel.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/device/orlix_device_export.h"
#include "zub/EventListener.h"

#include <memory>
#include <string>

namespace Orx {

class CDigitalOutPWMTimer;

class ORLIX_DEVICE_EXPORT CDigitalOutChannel : public IIoChannelInterface,
                                               public IRemoteIoChannel,
                                               public CNameServerRegistrator<CDigitalOutChannel*>,
                                               public Zub::IEventListener
{
public:
    static CNameServer<CDigitalOutChannel*> NameServer;

    CDigitalOutChannel(const std::string& name, IDigitalOutInterface* device,
                       unsigned short channel, bool inverted);
    CDigitalOutChannel(IDigitalOutInterface* device, unsigned short channel, bool inverted);
    // Stops the PWM first, so no switching reaches a half-destroyed channel.
    ~CDigitalOutChannel() override;

    // "PWMCycleDuration_ms" (default 100), then "PWMOnDuration_ms" (default 0).
    void setProperties(const boost::property_tree::ptree& properties) override;
    // The device's output exclusive-or inverted; no lock.
    virtual void writeOn(bool on);
    virtual bool isOn() const;
    virtual IDigitalOutInterface* digitalOutInterface() const;
    IDigitalOutInterface* IoInterface() const override;

    bool isInverted() const { return m_inverted; }

    void setPWMMode(bool on);
    bool pwmModeActive() const;
    void setPWMCycleDuration(unsigned int ms);
    void setPWMOnDuration(unsigned int ms);
    // Above 100 % throws std::range_error.
    void setPWMDutyCycle(unsigned int percent);
    // Limits the percent to 100.
    void safeWritePWMDutyCycle(unsigned int percent);
    void pulse(unsigned int on_ms, unsigned int count, unsigned int off_ms);
    // The PWM control, for inspection.
    const CDigitalOutPWMTimer& pwmControl() const { return *m_pwm; }

    void deviceEvent(int code) override;

private:
    unsigned char deviceChannel() const { return static_cast<unsigned char>(getChannelNr() & 0xFFu); }
    IDigitalOutInterface* boundDevice() const;

    bool m_inverted;
    std::unique_ptr<CDigitalOutPWMTimer> m_pwm;
};

class ORLIX_DEVICE_EXPORT CDigitalOutChannelFactory : public IIoChannelFactory
{
public:
    CDigitalOutChannelFactory();
    ~CDigitalOutChannelFactory() override;
    std::string getTypeName() const override;

protected:
    IIoChannelInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
