// Runs the cycles of its loops on one worker thread of its own, each loop at
// its sample time. Cycles of one processor never overlap; a long cycle of one
// loop delays the others. addControlLoop, runControlLoops, stopControlLoops
// and processorActive are called by one owner at a time, never from the
// worker (a cycle, an output or a listener).
#pragma once

#include "orlix/driver/local/controller/common/ILoopProcessor.h"

#include <memory>

namespace Orx {

class TimedLoopProcessorPrivate;

class ORLIX_LOCAL_EXPORT CTimedLoopProcessor : public ILoopProcessor
{
public:
    CTimedLoopProcessor();
    // Stops first.
    ~CTimedLoopProcessor() override;

    // The loop starts with the next run; a loop added twice runs twice.
    void addControlLoop(std::shared_ptr<IControlLoop> loop) override;
    // Arms every loop (first cycle one sample time from now) and starts the
    // worker; nothing while active.
    void runControlLoops() override;
    // No cycle starts after the call returns; a cycle in progress finishes.
    // Pending waits are cancelled, so stopping does not wait for them. From
    // the worker itself the join fails ("boost thread: trying joining itself").
    void stopControlLoops() override;
    // From the run that started a worker until the stop that joined it.
    bool processorActive() override;

protected:
    TimedLoopProcessorPrivate* d_func() { return d_ptr.get(); }

private:
    std::unique_ptr<TimedLoopProcessorPrivate> d_ptr;
};

} // namespace Orx
