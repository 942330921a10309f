// Device factory of the KS Vario controller driver.
#pragma once

#include "orlix/device/AbstractControllerFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Orx {

// "Orx::CControllerKsVario" on logical device 0 of a Zub::CKsVarioCtrl node.
class ORLIX_CANOPEN_EXPORT CControllerKsVarioFactory : public CAbstractControllerFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

} // namespace Orx
