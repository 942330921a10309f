// An output element: a loop output that is also an element with a lock.
#pragma once

#include "orlix/driver/local/controller/common/IControlLoopElement.h"
#include "orlix/driver/local/controller/common/ILoopOutInterface.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT ILoopOut : public ILoopOutInterface, public IControlLoopElement
{
public:
    ILoopOut() = default;
    ~ILoopOut() override;

    void init() override;
};

} // namespace Orx
