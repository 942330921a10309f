// The private part of CEposAxisBase: the running ULF move and its
// continue-move timer. Base of the private parts of the EPOS, EPOS4 and
// pump axes.
//
// finalTarget, targetVelocity and moveGeneration change only under the
// device-access lock; the alarm handler reads them again under that lock
// before it sends a step, so a stop that won the lock is never followed by
// a step of the move it stopped.
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402_p.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/AlarmTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Orx {

class CEposAxisBase;

class ORLIX_CANOPEN_EXPORT CEposAxisBasePrivate : public CAxisCANopenDS402Private
{
public:
    // The timer wakes once per this many ms (about 58 hours).
    static constexpr unsigned int CONTINUE_MOVE_INTERVAL_MS = 209715200;
    // A long move within this long of the timer start keeps the timer.
    static constexpr std::int64_t KEEP_TIMER_MS = 300000;

    explicit CEposAxisBasePrivate(CEposAxisBase* axis);
    ~CEposAxisBasePrivate() override;

    // Starts the timer unless it runs; notes the start time.
    void startContinueMoveTimer();
    // With force always; otherwise only when the timer was started more than
    // KEEP_TIMER_MS ago.
    void stopContinueMoveTimer(bool force);
    // The timer, stopped with every alarm under way finished.
    void stopTimerForGood();

    // Nanoseconds of a monotonic clock; tests replace it.
    std::function<std::int64_t()> monotonicNanos;

    // The running ULF move, under ulfMutex as well, so the alarm handler may
    // look at it before it takes the device lock.
    struct CUlfMove
    {
        SiUnits::CValueWithUnit finalTarget;
        // Exactly 0 in the unit (0, 1, 1): no ULF move to continue.
        SiUnits::CValueWithUnit targetVelocity;
    };
    CUlfMove ulfMove() const;
    void setUlfMove(const SiUnits::CValueWithUnit& finalTarget, const SiUnits::CValueWithUnit& targetVelocity);
    void clearTargetVelocity();
    static bool isNoMove(const SiUnits::CValueWithUnit& velocity);

    mutable std::mutex ulfMutex;
    CUlfMove move;
    // Bumped under the lock whenever a ULF move starts or is given up.
    std::atomic<unsigned long> moveGeneration{0};
    std::int64_t timerStartTime = 0;

    class CContinueMoveTimer : public Zub::CAlarmTimer
    {
    public:
        using Zub::CAlarmTimer::CAlarmTimer;
        using Zub::CAlarmTimer::stopAndWaitForAlarms;
    };
    CContinueMoveTimer continueMoveTimer;
};

} // namespace Orx
