// Device factory of the CiA 434 pump valve; the valve finds its pump when
// the devices connect. No simulated type.
#pragma once

#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CDS434ValveFactory : public IDeviceFactory
{
public:
    // "Orx::CDS434Valve".
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& element) override;
};

} // namespace Orx
