// Device factories of the CANopen analog input drivers.
#pragma once

#include "orlix/device/AbstractAnalogInFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Orx {

// "Orx::CAnalogInCANopenDS401" on logical device 0 of a Zub::CDS401GenericIoDevice node.
class ORLIX_CANOPEN_EXPORT CAnalogInCANopenDS401Factory : public CAbstractAnalogInFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

// "Orx::CAnalogInCANopenDS404" on logical device 0 of a Zub::CDS404MeasurementDevice node.
class ORLIX_CANOPEN_EXPORT CAnalogInCANopenDS404Factory : public CAbstractAnalogInFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

} // namespace Orx
