#include "orlix/driver/local/controller/common/TimedLoopProcessor.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/driver/local/controller/common/TimedLoopProcessor_p.h"

#include <exception>
#include <future>

namespace Orx {

namespace {

void runEventLoop(boost::asio::io_context& eventLoop)
{
    // Cycles catch what the loops throw; this keeps a fault in the
    // scheduling itself from ending the process.
    for (;;) {
        try {
            eventLoop.run();
            return;
        } catch (const std::exception& exception) {
            logThrow("std::exception", exception.what());
        }
    }
}

} // namespace

TimedLoopProcessorPrivate::TimedLoopProcessorPrivate() = default;
TimedLoopProcessorPrivate::~TimedLoopProcessorPrivate() = default;

CTimedLoopProcessor::CTimedLoopProcessor()
    : d_ptr(std::make_unique<TimedLoopProcessorPrivate>())
{
}

CTimedLoopProcessor::~CTimedLoopProcessor()
{
    stopControlLoops();
}

void CTimedLoopProcessor::addControlLoop(std::shared_ptr<IControlLoop> loop)
{
    d_ptr->operations.push_back(std::make_shared<CControlLoopOperation>(std::move(loop), d_ptr->eventLoop));
}

void CTimedLoopProcessor::runControlLoops()
{
    if (processorActive())
        return;
    TimedLoopProcessorPrivate* d = d_ptr.get();
    for (const auto& operation : d->operations) {
        operation->d_func()->rearmObserver = d->rearmObserver;
        operation->execute();
    }
    d->eventLoop.restart();
    // The worker waits until its handle is stored: a cycle may read it (a
    // stop from the worker itself fails on it rather than on a half-made
    // handle).
    std::promise<void> stored;
    std::shared_future<void> handleStored = stored.get_future().share();
    d->worker = std::make_shared<boost::thread>([d, handleStored] {
        handleStored.wait();
        runEventLoop(d->eventLoop);
    });
    stored.set_value();
}

void CTimedLoopProcessor::stopControlLoops()
{
    if (!processorActive())
        return;
    for (const auto& operation : d_ptr->operations)
        operation->cancel();
    d_ptr->worker->join();
}

bool CTimedLoopProcessor::processorActive()
{
    return d_ptr->worker && d_ptr->worker->joinable();
}

} // namespace Orx
