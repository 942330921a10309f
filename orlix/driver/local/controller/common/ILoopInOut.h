// An element placed between a loop and its output that the loop can also read
// back (a lag element): input, output and element in one.
#pragma once

#include "orlix/driver/local/controller/common/IControlLoopElement.h"
#include "orlix/driver/local/controller/common/ILoopInInterface.h"
#include "orlix/driver/local/controller/common/ILoopOutInterface.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT ILoopInOut : public ILoopInInterface,
                                      public ILoopOutInterface,
                                      public IControlLoopElement
{
public:
    ILoopInOut() = default;
    ~ILoopInOut() override;
};

} // namespace Orx
