// Factory of serial selector valves, type "Orx::CViciValve"; an entry marked
// "Simulated" is built as "Orx::CSimViciValve".
#pragma once

#include "orlix/device/DeviceFactory.h"

namespace Orx {

class CViciValveFactory : public CDeviceFactory
{
public:
    ~CViciValveFactory() override;
    std::string getTypeName() const override;

protected:
    // A valve of the entry's name on no bus; the environment configures it.
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    const char* simulatedTypeName() const override;
};

} // namespace Orx
