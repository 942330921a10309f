// Builds an LED array device on the CRixBus its entry names ("Bus"); an entry
// marked "Simulated" becomes an "Orx::CSimLedArrayDevice" on "SimulatedBus".
#pragma once

#include "orlix/device/AbstractAnalogOutFactory.h"

#include <string>

namespace Orx {

class CLedArrayAnalogOutFactory : public CAbstractAnalogOutFactory
{
public:
    ~CLedArrayAnalogOutFactory() override;
    // "Orx::CLedArrayAnalogOutDevice".
    std::string getTypeName() const override;

protected:
    // A bus that is not a CRixBus throws CBadCastException, and no device is
    // left behind.
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    // "Orx::CSimLedArrayDevice".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
