/*
 * Holds the homing defaults of an axis and starts the default run through the virtual
 * findHome(int) that the implementation supplies.
 */
#include "orlix/device/axis/IHomingInterface.h"

namespace Orx {

// Constant-initialised, so the value is ready before constructors of static objects run.
const int IHomingInterface::INVALID_HOMING_METHOD = -32768;

IHomingInterface::IHomingInterface()
    : m_homingPriority(0), m_defaultHomingMethod(INVALID_HOMING_METHOD)
{
}

IHomingInterface::~IHomingInterface() = default;

void IHomingInterface::findHomeWithDefaultMethod()
{
    if (m_defaultHomingMethod != INVALID_HOMING_METHOD)
        findHome(m_defaultHomingMethod);
}

} // namespace Orx
