// One CiA 404 measuring device as one device with up to four parts, each a
// driver of its own under the name the configuration gives it
// ("AnalogInName", "AnalogOutName", "ControllerName", "DigitalOutName"),
// entered into the environment's device registry before the multi-I/O
// device. It has no digital inputs.
#pragma once

#include "orlix/driver/canopen/IO/MultiIoCANopenBase.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>
#include <string>

namespace Zub {
class CDS404MeasurementDevice;
}

namespace Orx {

class CControllerCANopenDS404;
class CMultiIoCANopenDS404Private;

class ORLIX_CANOPEN_EXPORT CMultiIoCANopenDS404 : public CMultiIoCANopenBase
{
public:
    CMultiIoCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device);
    CMultiIoCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device,
                         const boost::property_tree::ptree& properties);
    ~CMultiIoCANopenDS404() override;

    // Analog output, analog input, controller, digital output.
    void connectToDevice() override;
    void setBus(std::shared_ptr<IBus> bus) override;

    IAnalogInInterface* AnalogIn() override;
    IAnalogOutInterface* AnalogOut() override;
    // Always null.
    IDigitalInInterface* DigIn() override;
    IDigitalOutInterface* DigOut() override;
    CControllerCANopenDS404* controller();
    Zub::CLogicalDevice* getCANopenDevice() const override;

    // Parts in the order analog input, analog output, controller, digital
    // output; the function blocks come from the node type.
    virtual void createIoInterfaces(const boost::property_tree::ptree& properties);

private:
    std::unique_ptr<CMultiIoCANopenDS404Private> d;
};

} // namespace Orx
