/*
 * Repeats pollInputData until a stop is requested, pausing on a condition variable between cycles.
 * m_stopRequested, guarded by m_mutex, carries the stop into the pause, beside the stop request
 * made to the thread base class.
 */
#include "orlix/driver/ledarray/LedArrayPollingThread.h"

#include "orlix/driver/ledarray/LedArrayAnalogOutDevice_p.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>

namespace Orx {

namespace {
constexpr int NormalPriority = 3;
}

CPollingThread::CPollingThread(LedArrayAnalogOutDevicePrivate* d)
    : Zub::CThread("LedArrayPollingThread", NormalPriority), d(d)
{
}

CPollingThread::~CPollingThread() = default;

void CPollingThread::run()
{
    while (isActive()) {
        d->pollInputData();
        if (!pause())
            break;
    }
    LOG4CPLUS_INFO(d->q->deviceLogger(), "LED Array " << d->q->getName() << " polling thread finished");
}

void CPollingThread::startPolling()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before start, as a flag left from an earlier stop would end the new run after
        // one cycle.
        m_stopRequested = false;
    }
    start();
}

void CPollingThread::requestPollingStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
    }
    requestStop();
    m_wake.notify_all();
}

bool CPollingThread::pause()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before waiting too, so a stop requested during the poll is not
    // missed.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(PauseMs), [this] { return m_stopRequested; });
}

} // namespace Orx
