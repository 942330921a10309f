// Software pulse-width modulation of one digital output channel: a PWM timer
// switches the channel on for the on-duration and off for the rest of each
// cycle, or runs a counted pulse train. All channels share one timer manager.
#pragma once

#include "orlix/common/PWMTimer.h"
#include "orlix/device/orlix_device_export.h"

#include <atomic>
#include <memory>

namespace Zub {
class CAlarmTimerManager;
}

namespace Orx {

class CDigitalOutChannel;

class ORLIX_DEVICE_EXPORT CDigitalOutPWMTimer : public IPWMAlarmHandler
{
public:
    // The manager of every digital output channel's PWM timer; empty until
    // the first PWM control is built.
    static std::shared_ptr<Zub::CAlarmTimerManager> PwmTimerManager;

    // Without a manager the shared one is used.
    explicit CDigitalOutPWMTimer(CDigitalOutChannel* channel,
                                 Zub::CAlarmTimerManager* manager = nullptr);
    CDigitalOutPWMTimer(const CDigitalOutPWMTimer&) = delete;
    CDigitalOutPWMTimer& operator=(const CDigitalOutPWMTimer&) = delete;

    // Switch the channel on and off, from the timer's thread.
    void onCycleDurationExpired(CPWMTimer* timer) override;
    void onOnDurationExpired(CPWMTimer* timer) override;

    // Stops the timer and waits for a running switching, so nothing reaches
    // the channel afterwards.
    virtual ~CDigitalOutPWMTimer();

    // Each changes the timer's durations (std::range_error on invalid pairs,
    // nothing stored then), then applies the PWM state again.
    virtual void setCycleDuration(unsigned int ms);
    virtual void setOnDuration(unsigned int ms);
    virtual void start();
    // Stops switching and writes the output off.
    virtual void stop();
    virtual bool isPWMActive() const;

    void setPWMDutyCycle(unsigned int percent);
    void safeSetPWMDutyCycle(unsigned int percent);
    // A pulse train; the PWM mode stays as it is.
    void triggerPulse(unsigned int on_ms, unsigned int count, unsigned int off_ms);

    unsigned int cycleDuration_ms() const;
    unsigned int onDuration_ms() const;
    // Whether the timer thread switches the output now.
    bool isTimerRunning() const;

private:
    // In PWM mode: an on-duration of 0 holds the output off, one equal to the
    // cycle holds it on, both without a running timer; otherwise the timer runs.
    void startPWMTimer();
    void forceDigitalOutputPermanentlyOff();
    void forceDigitalOutputPermanentlyOn();
    static Zub::CAlarmTimerManager* defaultDigOutPWMTimerManager();

    std::unique_ptr<CPWMTimer> m_timer;
    CDigitalOutChannel* m_channel;
    std::atomic<bool> m_active{false};
};

} // namespace Orx
