// Holds an element's lock for the lifetime of the guard.
#pragma once

#include "orlix/driver/local/orlix_local_export.h"

namespace Orx {

class IControlLoopElement;

class ORLIX_LOCAL_EXPORT CControlLoopElementGuard
{
public:
    explicit CControlLoopElementGuard(const IControlLoopElement* element);
    ~CControlLoopElementGuard();
    CControlLoopElementGuard(const CControlLoopElementGuard&) = delete;
    CControlLoopElementGuard& operator=(const CControlLoopElementGuard&) = delete;

private:
    const IControlLoopElement* m_element;
};

} // namespace Orx
