// Builds a CRixBus from its configuration entry ("BusName"); the environment
// then hands the bus the same entry.
#pragma once

#include "orlix/core/IBusFactory.h"

#include <string>

namespace Orx {

class CRixBusFactory : public IBusFactory
{
public:
    ~CRixBusFactory() override;
    // "Orx::CRixBus".
    std::string getTypeName() const override;

protected:
    IBus* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
