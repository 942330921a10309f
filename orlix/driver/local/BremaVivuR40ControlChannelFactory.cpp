/*
 * Overrides only the type name and the final construction step, so the inherited factory code
 * still builds the loop and sets the set-point range.
 */
#include "orlix/driver/local/BremaVivuR40ControlChannelFactory.h"

#include "orlix/driver/local/BremaVivuR40Controller.h"

namespace Orx {

std::string CBremaVivuR40ControlChannelFactory::getTypeName() const
{
    return "Orx::CBremaVivuR40Controller";
}

CLocalControllerChannel* CBremaVivuR40ControlChannelFactory::createControlChannelObject(
    const std::string& name, std::shared_ptr<IControlLoop> loop) const
{
    return new CBremaVivuR40Controller(name, std::move(loop));
}

} // namespace Orx
