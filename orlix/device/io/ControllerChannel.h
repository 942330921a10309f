// A controller channel bound to one loop of a controller device. It caches
// the last set point and passes device events of its loop to its listeners.
// It takes no lock; the driver serialises its device access.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/device/IRemoteIoChannel.h"
#include "orlix/device/io/IControllerChannel.h"
#include "orlix/device/orlix_device_export.h"
#include "zub/EventListener.h"

#include <atomic>
#include <string>

namespace Orx {

class IControllerInterface;

class ORLIX_DEVICE_EXPORT CControllerChannel : public IControllerChannel,
                                               public IRemoteIoChannel,
                                               public CNameServerRegistrator<CControllerChannel*>,
                                               public Zub::IEventListener
{
public:
    static CNameServer<CControllerChannel*> NameServer;

    // Enters IControllerChannel::NameServer and NameServer under the name.
    CControllerChannel(const std::string& name, IControllerInterface* device,
                       unsigned short channel);
    CControllerChannel(IControllerInterface* device, unsigned short channel);
    ~CControllerChannel() override;

    // Reads the device's set point into the cache.
    void connectToDevice() override;
    void writeSetPointUnscaled(double raw) override;
    // The cached set point, scaled; no device access.
    double getSetPoint() override;
    double readControlValue() override;
    void writeManualControlValue(double value) override;
    double readActualValueUnscaled() override;
    void setEnabled(bool on) override;
    void setManualMode(bool on) override;
    bool isControlLoopEnabled() override;
    virtual unsigned int readStatus();
    virtual void startCalibration();

    void deviceEvent(int code) override;

    // Resolves the name clash of the two name-server bases.
    using CNameServerRegistrator<CControllerChannel*>::removeFromNameServer;

private:
    IControllerInterface* controller() const;
    unsigned char deviceChannel() const { return static_cast<unsigned char>(getChannelNr() & 0xFFu); }

    std::atomic<double> m_setPoint{0.0};
};

class ORLIX_DEVICE_EXPORT CControllerChannelFactory : public IIoChannelFactory
{
public:
    CControllerChannelFactory();
    ~CControllerChannelFactory() override;
    std::string getTypeName() const override;

protected:
    IIoChannelInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
