// Where a loop reads its actual value from.
#pragma once

#include "orlix/driver/local/orlix_local_export.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT ILoopInInterface
{
public:
    ILoopInInterface() = default;
    virtual ~ILoopInInterface();
    ILoopInInterface(const ILoopInInterface&) = delete;
    ILoopInInterface& operator=(const ILoopInInterface&) = delete;

    virtual double readInputValue() = 0;
};

} // namespace Orx
