// Software pulse-width modulator: an alarm timer whose alarms alternate
// between the start and the end of an on phase and tell a handler, which
// switches the real output. Each cycle is an on phase of on-duration ms
// followed by an off phase of (cycle - on-duration) ms.
#pragma once

#include "orlix/common/orlix_common_export.h"
#include "zub/AlarmTimer.h"

#include <memory>

namespace Zub {
class CAlarmTimerManager;
}

namespace Orx {

class CPWMTimer;
class CPWMTimerPrivate;

// Told about every phase change, on the timer's own thread. PWM alarms do not
// run under the process-wide alarm lock: a handler guards its own state.
class ORLIX_COMMON_EXPORT IPWMAlarmHandler
{
public:
    // An on phase begins.
    virtual void onCycleDurationExpired(CPWMTimer* timer) = 0;
    // The on phase ends.
    virtual void onOnDurationExpired(CPWMTimer* timer) = 0;

protected:
    IPWMAlarmHandler() = default;
    IPWMAlarmHandler(const IPWMAlarmHandler&) = default;
    IPWMAlarmHandler& operator=(const IPWMAlarmHandler&) = default;
    // Not deleted through this interface.
    ~IPWMAlarmHandler() = default;
};

class ORLIX_COMMON_EXPORT CPWMTimer : public Zub::CAlarmTimer
{
public:
    // The first start begins with an off phase of (cycle - on) ms. Nothing is
    // validated here; start() refuses invalid durations.
    CPWMTimer(unsigned int cycle_ms, unsigned int on_ms, IPWMAlarmHandler* handler,
              Zub::CAlarmTimerManager* manager);
    // Durations 0: set them before start(); the first on phase then begins at
    // once.
    explicit CPWMTimer(IPWMAlarmHandler* handler = nullptr,
                       Zub::CAlarmTimerManager* manager = nullptr);
    // Stops the timer and waits until no alarm of it runs any more, even one
    // that stop() gave up waiting for; from the timer's own handler it does
    // not wait for that handler.
    ~CPWMTimer() override;
    CPWMTimer(const CPWMTimer&) = delete;
    CPWMTimer& operator=(const CPWMTimer&) = delete;

    // Throws std::range_error for a cycle of 0 or a cycle below the
    // on-duration, and then does not start.
    void start() override;
    bool alarm() override;

    // Both throw std::range_error, and store nothing, when the new value breaks
    // 0 < cycle and on-duration <= cycle. A running timer uses new values from
    // its next phase change on.
    virtual void setCycleDuration(unsigned int ms);
    virtual void setOnDuration(unsigned int ms);
    unsigned int cycleDuration_ms() const;
    unsigned int onDuration_ms() const;

    // On-duration = percent of the cycle, truncated. Above 100 % throws
    // std::range_error.
    void setPWMDutyCycle(unsigned int percent);
    // The same with the percentage limited to 100.
    void safeSetPWMDutyCycle(unsigned int percent);
    // count pulses of on ms separated by off ms, then the timer stops itself
    // (count 0: endless). Throws std::range_error for on + off of 0 or beyond
    // 32 bits, before changing anything.
    void triggerPulse(unsigned int on_ms, unsigned int count, unsigned int off_ms);

protected:
    // Default: tell the handler, if any. Called from alarm(): a subclass that
    // overrides them calls stopAndWaitForAlarms() first thing in its
    // destructor.
    virtual void onCycleDurationExpired();
    virtual void onOnDurationExpired();

    CPWMTimerPrivate* d_func() { return d.get(); }
    const CPWMTimerPrivate* d_func() const { return d.get(); }

private:
    std::unique_ptr<CPWMTimerPrivate> d;
};

} // namespace Orx
