// The device side of controllers: closed control loops addressed by an 8-bit
// channel number. Drivers may hand in a private part derived from
// IControllerInterfacePrivate; the interface owns it.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/device/IIoDeviceInterface.h"
#include "orlix/device/orlix_device_export.h"

#include <memory>
#include <string>

namespace Orx {

class IControllerInterface;

class ORLIX_DEVICE_EXPORT IControllerInterfacePrivate
{
public:
    explicit IControllerInterfacePrivate(IControllerInterface* q) : q_ptr(q) {}
    virtual ~IControllerInterfacePrivate();

    IControllerInterface* q_ptr;
};

class ORLIX_DEVICE_EXPORT IControllerInterface
    : public CNameServerRegistrator<IControllerInterface*>,
      public IIoDeviceInterface
{
public:
    static CNameServer<IControllerInterface*> NameServer;

    // In no name server, without a private part.
    IControllerInterface();
    // Enters NameServer; without a private part a plain one is made.
    explicit IControllerInterface(const std::string& name,
                                  IControllerInterfacePrivate* privatePart = nullptr);
    IControllerInterface(const IControllerInterface&) = delete;
    IControllerInterface& operator=(const IControllerInterface&) = delete;
    ~IControllerInterface() override;

    virtual void writeSetPoint(unsigned char channel, double raw) = 0;
    virtual void writeManualControlValue(unsigned char channel, double value) = 0;
    virtual double readSetpoint(unsigned char channel) = 0;
    virtual double readActualValue(unsigned char channel) = 0;
    virtual double readControlValue(unsigned char channel) = 0;
    virtual unsigned int readStatus(unsigned char channel) = 0;
    virtual void startCalibration(unsigned char channel) = 0;
    virtual void enableControlLoop(unsigned char channel, bool enable) = 0;
    virtual void setManualMode(unsigned char channel, bool manual) = 0;
    virtual bool isControlLoopEnabled(unsigned char channel) = 0;

protected:
    IControllerInterfacePrivate* d_func() { return d.get(); }
    const IControllerInterfacePrivate* d_func() const { return d.get(); }

private:
    std::unique_ptr<IControllerInterfacePrivate> d;
};

} // namespace Orx
