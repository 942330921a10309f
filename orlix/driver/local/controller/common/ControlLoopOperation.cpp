#include "orlix/driver/local/controller/common/ControlLoopOperation.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/ControlLoopOperation_p.h"
#include "orlix/driver/local/controller/common/IControlLoop.h"

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace Orx {

namespace {

std::string demangled(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = (status == 0 && name) ? name : type.name();
    std::free(name);
    return result;
}

} // namespace

ControlLoopOperationPrivate::ControlLoopOperationPrivate(std::shared_ptr<IControlLoop> loop_,
                                                         boost::asio::io_context& eventLoop)
    : loop(std::move(loop_))
    , timer(eventLoop)
    , repeatingHandler([this](const boost::system::error_code& error) { calculateControlLoop(error); })
    , singleCycleHandler([this](const boost::system::error_code& error) { calculateControlLoopOnce(error); })
{
}

ControlLoopOperationPrivate::~ControlLoopOperationPrivate() = default;

bool ControlLoopOperationPrivate::cycleDue(const boost::system::error_code& error)
{
    if (cancelled)
        return false;
    if (error) {
        // Nothing in the processor cancels a live wait; the loop stays
        // unarmed rather than spinning on a broken timer.
        logThrow("std::runtime_error", error.message());
        return false;
    }
    return true;
}

void ControlLoopOperationPrivate::calculateControlLoop(const boost::system::error_code& error)
{
    if (!cycleDue(error))
        return;
    const Clock::time_point started = Clock::now();
    runCycle();
    if (cancelled)
        return;
    const Clock::time_point ended = Clock::now();
    const Clock::time_point next = nextExpiry(started, ended, samplePeriod());
    if (rearmObserver)
        rearmObserver(CLoopRearm{loop.get(), expiry, started, ended, next});
    armAt(next);
}

ControlLoopOperationPrivate::Clock::time_point ControlLoopOperationPrivate::nextExpiry(
    Clock::time_point started, Clock::time_point ended, Clock::duration period) const
{
    // On the grid of sample times, so that cycle length and wake-up delay
    // do not add up to a drift, and nothing is ever queued or caught up.
    const Clock::time_point onGrid = expiry + period;
    if (ended <= onGrid)
        return onGrid;
    // A cycle that was running when its successor was due: the next one
    // comes a full period after it ended.
    if (started <= onGrid || period == Clock::duration::zero())
        return ended + period;
    // Woken after its successor was due: the points already passed are
    // skipped and the grid is kept.
    return expiry + period * ((ended - expiry) / period + 1);
}

void ControlLoopOperationPrivate::calculateControlLoopOnce(const boost::system::error_code& error)
{
    if (cycleDue(error))
        runCycle();
}

void ControlLoopOperationPrivate::start()
{
    cancelled = false;
    m_backToBackReported = false;
    armAt(Clock::now() + samplePeriod());
}

void ControlLoopOperationPrivate::armAt(Clock::time_point when)
{
    expiry = when;
    timer.expires_at(when);
    timer.async_wait(repeatingHandler);
}

ControlLoopOperationPrivate::Clock::duration ControlLoopOperationPrivate::samplePeriod()
{
    int sampleTime = 0;
    {
        // A client's setParameters writes the set the sample time comes from.
        CControlLoopElementGuard guard(loop.get());
        sampleTime = loop->sampleTime_ms();
    }
    if (sampleTime > 0) {
        m_backToBackReported = false;
        return std::chrono::milliseconds(sampleTime);
    }
    if (!m_backToBackReported) {
        m_backToBackReported = true;
        LOG4CPLUS_WARN(localLogger(), "Control loop " << loop->getTypeName() << " has a sample time of "
                                                      << sampleTime
                                                      << " ms: its cycles run back to back");
    }
    return Clock::duration::zero();
}

void ControlLoopOperationPrivate::runCycle()
{
    try {
        loop->process();
    } catch (const std::exception& exception) {
        reportCycleFailure(demangled(typeid(exception)), exception.what());
    } catch (...) {
        reportCycleFailure("unknown", "an exception of unknown type");
    }
}

void ControlLoopOperationPrivate::reportCycleFailure(const std::string& className,
                                                     const std::string& text)
{
    const Clock::time_point now = Clock::now();
    ++m_failuresSinceReport;
    if (m_failureReported && now - m_lastFailureReport < std::chrono::seconds(1))
        return;
    if (m_failuresSinceReport > 1)
        logThrow(className.c_str(), text + " (repeated " + std::to_string(m_failuresSinceReport)
                                        + " times since the last report)");
    else
        logThrow(className.c_str(), text);
    m_failureReported = true;
    m_lastFailureReport = now;
    m_failuresSinceReport = 0;
}

CControlLoopOperation::CControlLoopOperation(std::shared_ptr<IControlLoop> loop,
                                             boost::asio::io_context& eventLoop)
    : d_ptr(std::make_unique<ControlLoopOperationPrivate>(std::move(loop), eventLoop))
{
}

CControlLoopOperation::~CControlLoopOperation()
{
    d_ptr->cancelled = true;
}

void CControlLoopOperation::execute()
{
    d_func()->start();
}

void CControlLoopOperation::executeOnce()
{
    ControlLoopOperationPrivate* d = d_func();
    d->cancelled = false;
    d->timer.async_wait(d->singleCycleHandler);
}

void CControlLoopOperation::cancel()
{
    ControlLoopOperationPrivate* d = d_func();
    d->cancelled = true;
    // The timer belongs to the worker: cancel it there, so that a long wait
    // ends now instead of at its expiry. A cancellation left over from a
    // stop whose worker had already ended finds the flag cleared by the next
    // run and leaves the new wait alone.
    boost::asio::post(d->timer.get_executor(), [d] {
        if (!d->cancelled)
            return;
        try {
            d->timer.cancel();
        } catch (const boost::system::system_error&) {
            // The wait then ends at its expiry and finds cancelled set.
        }
    });
}

} // namespace Orx
