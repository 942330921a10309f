// The private part of CControlLoopOperation: the timer, the cancelled flag and
// the two completion handlers, all run on the processor's worker thread.
#pragma once

#include "orlix/driver/local/controller/common/ControlLoopOperation.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace Orx {

// One re-arm of a loop, as told to a schedule observer on the worker.
struct CLoopRearm
{
    using Clock = std::chrono::steady_clock;
    const IControlLoop* loop = nullptr;
    Clock::time_point cycleExpiry;   // the expiry that started the cycle
    Clock::time_point cycleStarted;
    Clock::time_point cycleEnded;
    Clock::time_point nextExpiry;
};

class ORLIX_LOCAL_EXPORT ControlLoopOperationPrivate
{
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(const boost::system::error_code&)>;

    ControlLoopOperationPrivate(std::shared_ptr<IControlLoop> loop, boost::asio::io_context& eventLoop);
    ~ControlLoopOperationPrivate();
    ControlLoopOperationPrivate(const ControlLoopOperationPrivate&) = delete;
    ControlLoopOperationPrivate& operator=(const ControlLoopOperationPrivate&) = delete;

    void calculateControlLoop(const boost::system::error_code& error);
    void calculateControlLoopOnce(const boost::system::error_code& error);

    std::shared_ptr<IControlLoop> loop;
    // Steady: a wall clock set back must not stall the loop.
    boost::asio::steady_timer timer;
    std::atomic<bool> cancelled{false};
    Handler repeatingHandler;
    Handler singleCycleHandler;
    // Expiry of the wait in progress: the grid the next cycle is placed on.
    Clock::time_point expiry;
    // Told each re-arm; set while the processor is idle.
    std::function<void(const CLoopRearm&)> rearmObserver;

    // Clears cancelled and arms the first cycle one sample time from now.
    void start();
    void armAt(Clock::time_point when);
    // The loop's sample time, read under its lock; 0 for 0 and below.
    Clock::duration samplePeriod();

private:
    // Where the cycle that started and ended at these times puts the next.
    Clock::time_point nextExpiry(Clock::time_point started, Clock::time_point ended,
                                 Clock::duration period) const;
    // Not cancelled and no error; a wait error is logged and ends the cycles.
    bool cycleDue(const boost::system::error_code& error);
    // process() with everything it throws caught and reported.
    void runCycle();
    void reportCycleFailure(const std::string& className, const std::string& text);

    bool m_backToBackReported = false;
    // A cycle failing every period is reported once, then about once a second.
    bool m_failureReported = false;
    Clock::time_point m_lastFailureReport;
    unsigned long m_failuresSinceReport = 0;
};

} // namespace Orx
