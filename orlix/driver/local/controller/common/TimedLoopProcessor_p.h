// The private part of CTimedLoopProcessor. Declared in this order so that the
// operations and their timers go before the worker handle and the event loop.
#pragma once

#include "orlix/driver/local/controller/common/ControlLoopOperation_p.h"
#include "orlix/driver/local/controller/common/TimedLoopProcessor.h"

#include <boost/asio/io_context.hpp>
#include <boost/thread/thread.hpp>

#include <functional>
#include <list>
#include <memory>

namespace Orx {

class ORLIX_LOCAL_EXPORT TimedLoopProcessorPrivate
{
public:
    TimedLoopProcessorPrivate();
    ~TimedLoopProcessorPrivate();
    TimedLoopProcessorPrivate(const TimedLoopProcessorPrivate&) = delete;
    TimedLoopProcessorPrivate& operator=(const TimedLoopProcessorPrivate&) = delete;

    // No work guard: run() returns once no loop is armed.
    boost::asio::io_context eventLoop;
    std::shared_ptr<boost::thread> worker;
    std::list<std::shared_ptr<CControlLoopOperation>> operations;
    // Handed to every operation at each run; told each re-arm on the worker.
    std::function<void(const CLoopRearm&)> rearmObserver;
};

} // namespace Orx
