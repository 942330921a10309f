// Device factory of the CiA 401 digital output driver.
#pragma once

#include "orlix/device/AbstractDigitalOutFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Orx {

// "Orx::CDigitalOutCANopenDS401" on logical device 0 of a Zub::CDS401GenericIoDevice node.
class ORLIX_CANOPEN_EXPORT CDigitalOutCANopenDS401Factory : public CAbstractDigitalOutFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

} // namespace Orx
