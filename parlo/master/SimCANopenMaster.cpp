/*
 * Hands the base master a new bus and simulated controller; the destructor stops the network
 * before base destruction.
 */
#include "parlo/master/SimCANopenMaster.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/controller/sim/SimCanController.h"

namespace Zub {

CSimCANopenMaster::CSimCANopenMaster(CSimCanBus* simBus)
    : CCANopenMaster(new CCANopenBus, new CSimCanController(simBus))
{
}

CSimCANopenMaster::~CSimCANopenMaster()
{
    shutDownNetwork();
}

} // namespace Zub
