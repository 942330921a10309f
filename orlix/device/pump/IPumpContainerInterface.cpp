/*
 * Supplies the no-limit defaults, so a container overrides only the limits it has; the integer
 * constant converts to -1.0.
 */
#include "orlix/device/pump/IPumpContainerInterface.h"

#include "orlix/device/pump/IPumpInterface.h"

namespace Orx {

IPumpContainerInterface::~IPumpContainerInterface() = default;

double IPumpContainerInterface::maximumFlow_ml_s() const
{
    return IPumpInterface::UNLIMITED;
}

double IPumpContainerInterface::maximumVolume_ml() const
{
    return IPumpInterface::UNLIMITED;
}

} // namespace Orx
