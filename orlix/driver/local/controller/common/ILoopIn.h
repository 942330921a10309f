// An input element: a loop input that is also an element with a lock.
#pragma once

#include "orlix/driver/local/controller/common/IControlLoopElement.h"
#include "orlix/driver/local/controller/common/ILoopInInterface.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT ILoopIn : public ILoopInInterface, public IControlLoopElement
{
public:
    ILoopIn() = default;
    ~ILoopIn() override;

    void init() override;
};

} // namespace Orx
