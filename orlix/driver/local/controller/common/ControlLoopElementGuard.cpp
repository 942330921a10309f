/*
 * Takes the element's lock on construction and gives it back on destruction, so an early return or
 * an exception releases it too.
 */
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"

#include "orlix/driver/local/controller/common/IControlLoopElement.h"

namespace Orx {

CControlLoopElementGuard::CControlLoopElementGuard(const IControlLoopElement* element)
    : m_element(element)
{
    m_element->lockAccess();
}

CControlLoopElementGuard::~CControlLoopElementGuard()
{
    m_element->unlockAccess();
}

} // namespace Orx
