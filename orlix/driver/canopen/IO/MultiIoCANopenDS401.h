// One CiA 401 generic I/O node as one device with up to four parts, each a
// driver of its own under the name the configuration gives it ("AnalogInName",
// "AnalogOutName", "DigitalInName", "DigitalOutName"), entered into the
// environment's device registry before the multi-I/O device.
#pragma once

#include "orlix/driver/canopen/IO/MultiIoCANopenBase.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>
#include <string>

namespace Zub {
class CDS401GenericIoDevice;
}

namespace Orx {

class CAnalogInCANopenDS401;
class CAnalogOutCANopenDS401;
class CDigitalInCANopenDS401;
class CDigitalOutCANopenDS401;
class CMultiIoCANopenDS401Private;

class ORLIX_CANOPEN_EXPORT CMultiIoCANopenDS401 : public CMultiIoCANopenBase
{
public:
    // Without parts.
    CMultiIoCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device);
    // With the parts the element names.
    CMultiIoCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device,
                         const boost::property_tree::ptree& properties);
    ~CMultiIoCANopenDS401() override;

    // Analog output, analog input, digital output, digital input.
    void connectToDevice() override;
    // The device's bus, then the parts'.
    void setBus(std::shared_ptr<IBus> bus) override;

    IAnalogInInterface* AnalogIn() override;
    IAnalogOutInterface* AnalogOut() override;
    IDigitalInInterface* DigIn() override;
    IDigitalOutInterface* DigOut() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

    // Creates the functionalities and parts in the order analog input, analog
    // output, digital output, digital input.
    virtual void createIoInterfaces(const boost::property_tree::ptree& properties);
    virtual void connectAnalogInterfaces();
    virtual void connectDigitalInterfaces();

private:
    std::unique_ptr<CMultiIoCANopenDS401Private> d;
};

} // namespace Orx
