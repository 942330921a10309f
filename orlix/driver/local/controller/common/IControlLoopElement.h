// Base of every piece a control loop is wired from (inputs, outputs, in/out
// elements, the loops themselves). Each element carries its own recursive
// lock: a loop cycle holds it while it calls back into the element (enable
// state, actual value), and a cascade takes the outer loop's lock before the
// inner one's.
#pragma once

#include "orlix/driver/local/orlix_local_export.h"

#include <memory>

namespace Zub {
class CMutex;
}

namespace Orx {

class ORLIX_LOCAL_EXPORT IControlLoopElement
{
public:
    IControlLoopElement();
    virtual ~IControlLoopElement();
    // Elements are shared, never copied: a copy would share the wiring and
    // the listeners of the original.
    IControlLoopElement(const IControlLoopElement&) = delete;
    IControlLoopElement& operator=(const IControlLoopElement&) = delete;

    // Prepares the element before its loops start.
    virtual void init() = 0;

    void lockAccess() const;
    void unlockAccess() const;

private:
    std::unique_ptr<Zub::CMutex> m_lock;
};

} // namespace Orx
