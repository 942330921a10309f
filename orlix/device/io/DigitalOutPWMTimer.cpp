/*
 * Turns PWM settings into on and off writes on a channel. A CPWMTimer does the timing and reports
 * expiries here: the end of a cycle switches the output on, the end of the on time switches it
 * off. New durations are handed to that timer at once, and startPWMTimer then acts on them while
 * m_active is set. Objects created without a manager of their own share one.
 */
#include "orlix/device/io/DigitalOutPWMTimer.h"

#include "orlix/device/io/DigitalOutChannel.h"
#include "zub/AlarmTimer.h"
#include "zub/AlarmTimerManager.h"

#include <mutex>

namespace Orx {

std::shared_ptr<Zub::CAlarmTimerManager> CDigitalOutPWMTimer::PwmTimerManager;

namespace {
std::mutex managerMutex;
}

Zub::CAlarmTimerManager* CDigitalOutPWMTimer::defaultDigOutPWMTimerManager()
{
    // Channels may be created on several threads; the lock keeps concurrent first calls from
    // building two managers.
    std::lock_guard<std::mutex> lock(managerMutex);
    if (!PwmTimerManager)
        PwmTimerManager.reset(Zub::CAlarmTimer::createTimerManager());
    return PwmTimerManager.get();
}

CDigitalOutPWMTimer::CDigitalOutPWMTimer(CDigitalOutChannel* channel,
                                         Zub::CAlarmTimerManager* manager)
    : m_timer(new CPWMTimer(this, manager ? manager : defaultDigOutPWMTimerManager())),
      m_channel(channel)
{
}

CDigitalOutPWMTimer::~CDigitalOutPWMTimer()
{
    m_timer.reset();
}

void CDigitalOutPWMTimer::onCycleDurationExpired(CPWMTimer*)
{
    m_channel->writeOn(true);
}

void CDigitalOutPWMTimer::onOnDurationExpired(CPWMTimer*)
{
    m_channel->writeOn(false);
}

void CDigitalOutPWMTimer::setCycleDuration(unsigned int ms)
{
    m_timer->setCycleDuration(ms);
    startPWMTimer();
}

void CDigitalOutPWMTimer::setOnDuration(unsigned int ms)
{
    m_timer->setOnDuration(ms);
    startPWMTimer();
}

void CDigitalOutPWMTimer::start()
{
    m_active = true;
    startPWMTimer();
}

void CDigitalOutPWMTimer::stop()
{
    // Clearing m_active keeps later duration changes from restarting the timer; the off write
    // follows the timer stop so that the output ends up off.
    m_active = false;
    m_timer->stop();
    m_channel->writeOn(false);
}

bool CDigitalOutPWMTimer::isPWMActive() const
{
    return m_active;
}

void CDigitalOutPWMTimer::setPWMDutyCycle(unsigned int percent)
{
    m_timer->setPWMDutyCycle(percent);
    startPWMTimer();
}

void CDigitalOutPWMTimer::safeSetPWMDutyCycle(unsigned int percent)
{
    m_timer->safeSetPWMDutyCycle(percent);
    startPWMTimer();
}

void CDigitalOutPWMTimer::triggerPulse(unsigned int on_ms, unsigned int count,
                                       unsigned int off_ms)
{
    m_timer->triggerPulse(on_ms, count, off_ms);
}

unsigned int CDigitalOutPWMTimer::cycleDuration_ms() const
{
    return m_timer->cycleDuration_ms();
}

unsigned int CDigitalOutPWMTimer::onDuration_ms() const
{
    return m_timer->onDuration_ms();
}

bool CDigitalOutPWMTimer::isTimerRunning() const
{
    return m_timer->isStarted();
}

// With a cycle of 100 ms, an on time of 0 holds the output off, 100 holds it on, and 30 needs the
// running timer. Zero is tested first, so a cycle of 0 with an on time of 0 means off. A timer
// already running is left alone, not restarted.
void CDigitalOutPWMTimer::startPWMTimer()
{
    if (!m_active)
        return;
    const unsigned int on = m_timer->onDuration_ms();
    if (on == 0)
        forceDigitalOutputPermanentlyOff();
    else if (m_timer->cycleDuration_ms() == on)
        forceDigitalOutputPermanentlyOn();
    else if (!m_timer->isStarted())
        m_timer->start();
}

void CDigitalOutPWMTimer::forceDigitalOutputPermanentlyOff()
{
    m_timer->stop();
    m_channel->writeOn(false);
}

void CDigitalOutPWMTimer::forceDigitalOutputPermanentlyOn()
{
    m_timer->stop();
    m_channel->writeOn(true);
}

} // namespace Orx
