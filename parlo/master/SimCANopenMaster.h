// A master node on the in-process simulated CAN bus, through a controller
// of its own attached to that bus.
#pragma once

#include "parlo/master/CANopenMaster.h"

namespace Zub {

class CSimCanBus;

class PARLO_EXPORT CSimCANopenMaster : public CCANopenMaster
{
public:
    // The simulated bus must outlive the master.
    explicit CSimCANopenMaster(CSimCanBus* simBus);
    ~CSimCANopenMaster() override;
};

} // namespace Zub
