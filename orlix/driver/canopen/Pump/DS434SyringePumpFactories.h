// Device factories of the CiA 434 syringe pumps of both firmware
// generations. They build no simulated type.
#pragma once

#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Orx {

// "Orx::CDS434SyringePump" on a Zub::DS434Pump::CSyringePumpDevice node.
class ORLIX_CANOPEN_EXPORT CDS434SyringePumpFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

// "Orx::CDS434SyringePumpV0" on a Zub::DS434Pump::CSyringePumpDeviceV0 node.
class ORLIX_CANOPEN_EXPORT CDS434SyringePumpV0Factory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

} // namespace Orx
