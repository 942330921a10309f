// Told a loop's actual value after every cycle, on the loop's worker thread
// with the loop locked: it must not wait for a thread that needs the loop.
// Loops keep plain pointers; a listener removes itself before it goes.
#pragma once

#include "orlix/driver/local/orlix_local_export.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT IControlLoopValueListener
{
public:
    virtual void actualValueUpdated(double actualValue) = 0;

protected:
    ~IControlLoopValueListener() = default;
};

} // namespace Orx
