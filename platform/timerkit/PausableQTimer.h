// A single-shot timer that can be paused and later continued with the time
// that was left. It is a QObject like QTimer: use it from the thread it lives
// in (moveToThread moves it with its parent).
//
// States: idle (never started, stopped or timed out), counting, paused.
// isActive() is true while the timer is armed, that is counting or paused:
// a paused timer still owes its timeout. It is false after stop() and after
// timeout(). remainingTime() is the time left while counting, the time kept
// while paused, and 0 when idle.
#pragma once

#include "platform/timerkit/timerkit_export.h"

#include <QObject>

#include <memory>

namespace QtOrlix {

class CPausableQTimerPrivate;

class TIMERKIT_EXPORT CPausableQTimer : public QObject
{
    Q_OBJECT
public:
    enum eStartMode {
        START_FULL_INTERVAL = 0,  // count the whole interval
        CONTINUE_PAUSED = 1       // a paused timer continues; otherwise as 0
    };

    explicit CPausableQTimer(QObject* parent = nullptr);
    ~CPausableQTimer() override;

    // A new interval applies from the next full start; a running or paused
    // count keeps its time. Negative values count as 0.
    void setInterval(int ms);
    int interval() const;

    // Any mode other than CONTINUE_PAUSED starts the full interval, as does
    // CONTINUE_PAUSED on a timer that is not paused. Starting a counting
    // timer starts it anew.
    void start(eStartMode mode = START_FULL_INTERVAL);
    // Keeps the time left for start(CONTINUE_PAUSED); no effect unless
    // counting.
    void pause();
    // Drops any count; the next start runs the full interval.
    void stop();

    bool isActive() const;
    bool isPaused() const;
    int remainingTime() const;

signals:
    void timeout();

private:
    std::unique_ptr<CPausableQTimerPrivate> d;
};

} // namespace QtOrlix
