// Runs the cycles of a set of control loops.
#pragma once

#include "orlix/driver/local/orlix_local_export.h"

#include <memory>

namespace Orx {

class IControlLoop;

class ORLIX_LOCAL_EXPORT ILoopProcessor
{
public:
    ILoopProcessor() = default;
    virtual ~ILoopProcessor();
    ILoopProcessor(const ILoopProcessor&) = delete;
    ILoopProcessor& operator=(const ILoopProcessor&) = delete;

    virtual void addControlLoop(std::shared_ptr<IControlLoop> loop) = 0;
    virtual void runControlLoops() = 0;
    virtual void stopControlLoops() = 0;
    virtual bool processorActive() = 0;
};

} // namespace Orx
