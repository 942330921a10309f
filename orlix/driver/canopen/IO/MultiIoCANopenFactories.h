// Device factories of the CANopen multi-I/O devices. The parts are entered
// into the device registry while the device is built, so they stand there
// before it.
#pragma once

#include "orlix/device/AbstractMultiIoFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Orx {

// "Orx::CMultiIoCANopenDS401" on logical device 0 of a Zub::CDS401GenericIoDevice node.
class ORLIX_CANOPEN_EXPORT CMultiIoCANopenDS401Factory : public CAbstractMultiIoFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

// "Orx::CMultiIoCANopenDS404" on logical device 0 of a Zub::CDS404MeasurementDevice node.
class ORLIX_CANOPEN_EXPORT CMultiIoCANopenDS404Factory : public CAbstractMultiIoFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

} // namespace Orx
