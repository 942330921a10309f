/*
 * Keeps a deadline as an absolute time on one process-wide monotonic clock, next to the period
 * that restarts add to it. Queries compare the clock with that deadline and change nothing, so an
 * expired timer stays expired until a restart or a new time stamp moves the deadline.
 */
#include "zub/PollingTimer.h"

#include <QElapsedTimer>

namespace Zub {

namespace {

// Started by the first reader; the static's initialisation is thread-safe.
const QElapsedTimer& processClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock;
}

} // namespace

CPollingTimer::CPollingTimer(unsigned int period)
    : m_expirationTime(getMilliSec() + period), m_period(period)
{
}

CPollingTimer::CPollingTimer() : m_expirationTime(getMilliSec()), m_period(0)
{
}

std::uint64_t CPollingTimer::getMilliSec()
{
    return static_cast<std::uint64_t>(processClock().elapsed());
}

std::uint64_t CPollingTimer::getExpiredTime(std::uint64_t timeStamp)
{
    const std::uint64_t now = getMilliSec();
    return now > timeStamp ? now - timeStamp : 0;
}

bool CPollingTimer::isExpired() const
{
    return getMilliSec() >= m_expirationTime;
}

std::uint64_t CPollingTimer::msecsToExpiration() const
{
    const std::uint64_t now = getMilliSec();
    return now < m_expirationTime ? m_expirationTime - now : 0;
}

std::uint64_t CPollingTimer::elapsed() const
{
    // The last restart was at expiration minus period; adding the period to now instead avoids
    // unsigned wrap-around. With period 100 and expiration 1100, now 1030 gives 1130 - 1100 = 30.
    const std::uint64_t restartPoint = getMilliSec() + m_period;
    return restartPoint > m_expirationTime ? restartPoint - m_expirationTime : 0;
}

void CPollingTimer::restart()
{
    m_expirationTime = getMilliSec() + m_period;
}

void CPollingTimer::restartFrom(std::uint64_t timeStamp)
{
    m_expirationTime = timeStamp + m_period;
}

void CPollingTimer::setPeriod(unsigned int period)
{
    // Shifts what elapsed() reports, since it derives the restart point from the period.
    m_period = period;
}

void CPollingTimer::setTimeStamp(unsigned int period)
{
    m_period = period;
    m_expirationTime = getMilliSec() + period;
}

void CPollingTimer::setTimeStamp(std::uint64_t timeStamp, unsigned int period)
{
    m_period = period;
    m_expirationTime = timeStamp + period;
}

} // namespace Zub
