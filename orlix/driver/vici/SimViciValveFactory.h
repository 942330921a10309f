// Factory of simulated selector valves, type "Orx::CSimViciValve".
#pragma once

#include "orlix/core/IDeviceFactory.h"

namespace Orx {

class CSimViciValveFactory : public IDeviceFactory
{
public:
    ~CSimViciValveFactory() override;
    std::string getTypeName() const override;

protected:
    // A valve of the entry's name on no bus; the environment configures it.
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
