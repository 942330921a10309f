// Builds CANopen buses from "BusList" entries of type "Orx::CParloCANopenBus".
#pragma once

#include "orlix/core/IBusFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Orx {

class ORLIX_CANOPEN_EXPORT CParloCANopenBusFactory : public IBusFactory
{
public:
    ~CParloCANopenBusFactory() override;
    std::string getTypeName() const override;

protected:
    IBus* createObjectImpl(const boost::property_tree::ptree& busElement) override;
};

} // namespace Orx
