// Device factories of the CANopen analog output drivers.
#pragma once

#include "orlix/device/AbstractAnalogOutFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Orx {

// "Orx::CAnalogOutCANopenDS401" on logical device 0 of a Zub::CDS401GenericIoDevice node.
class ORLIX_CANOPEN_EXPORT CAnalogOutCANopenDS401Factory : public CAbstractAnalogOutFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

// "Orx::CAnalogOutCANopenDS404" on logical device 0 of a Zub::CDS404MeasurementDevice node.
class ORLIX_CANOPEN_EXPORT CAnalogOutCANopenDS404Factory : public CAbstractAnalogOutFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

} // namespace Orx
