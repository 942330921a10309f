// A Beckhoff BK51xx CANopen bus coupler: a CiA 401 device whose analog inputs
// include the coupler's special terminals, and whose emergency messages carry
// the coupler's diagnosis in their manufacturer bytes.
#pragma once

#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

namespace Zub {

class PARLO_EXPORT CBeckhoffBK51xx : public CDS401GenericIoDevice
{
public:
    explicit CBeckhoffBK51xx(CRemoteDevice* device);
    ~CBeckhoffBK51xx() override;

    // The CiA 401 text of the code with the coupler's register and trigger
    // texts; for code 0 what was resolved and what is still present.
    std::string getEmcyErrMsgEx(const CEmcyMsg& msg) const override;
    // Analog inputs are the coupler's; the other kinds the generic ones.
    CDS401Functionality* createFunctionalityObject(eDS401FunctionalityId id) override;
};

} // namespace Zub
