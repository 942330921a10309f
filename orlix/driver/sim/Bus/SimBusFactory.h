// Builds simulated buses from a "BusList" entry; the only key is "BusName".
#pragma once

#include "orlix/core/IBusFactory.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CSimBusFactory : public IBusFactory
{
public:
    CSimBusFactory() = default;
    ~CSimBusFactory() override;

    // "Orx::CSimBus".
    std::string getTypeName() const override;

private:
    // "BusName" is required; without it the tree's path error leaves here.
    IBus* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
