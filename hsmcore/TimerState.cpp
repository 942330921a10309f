/*
 * Limits a visit to a state with a child timer whose timeout() calls leave(). The exit action
 * governs both ends of a visit: exit pauses or stops the timer, and entry continues the paused
 * time or starts afresh. The constructor sets no interval, so the owner does it through
 * setInterval().
 */
#include "hsmcore/TimerState.h"

#include "hsmcore/StateEx_p.h"
#include "platform/timerkit/PausableQTimer.h"

namespace QtOrlix {

class CTimerStatePrivate : public CStateExPrivate
{
public:
    CPausableQTimer* timer = nullptr;   // a child of the state
    CTimerState::eStateExitTimerAction exitAction = CTimerState::STOP_TIMER;
};

CTimerState::CTimerState(const QString& name, QState* parent, const char* entrySlot)
    : CStateEx(*new CTimerStatePrivate, name, QState::ExclusiveStates, parent, entrySlot)
{
    CTimerStatePrivate* d = d_func();
    d->timer = new CPausableQTimer(this);
    connect(d->timer, SIGNAL(timeout()), this, SLOT(leave()));
}

CTimerState::~CTimerState() = default;

CTimerStatePrivate* CTimerState::d_func()
{
    return static_cast<CTimerStatePrivate*>(CStateEx::d_func());
}

const CTimerStatePrivate* CTimerState::d_func() const
{
    return static_cast<const CTimerStatePrivate*>(CStateEx::d_func());
}

void CTimerState::setInterval(int ms)
{
    d_func()->timer->setInterval(ms);
}

int CTimerState::interval() const
{
    return d_func()->timer->interval();
}

void CTimerState::setExitTimerAction(eStateExitTimerAction action)
{
    d_func()->exitAction = action;
}

const CPausableQTimer& CTimerState::timer() const
{
    return *d_func()->timer;
}

void CTimerState::resetTimer()
{
    // Called during a visit, this also ends the running time, so the state does not time out until
    // it is entered again.
    d_func()->timer->stop();
}

void CTimerState::onEntry(QEvent* event)
{
    CTimerStatePrivate* d = d_func();
    // With an interval of 1000 ms and a first visit of 400 ms, PAUSE_TIMER leaves 600 ms for the
    // next visit, while STOP_TIMER gives it 1000 ms again.
    d->timer->start(d->exitAction == PAUSE_TIMER ? CPausableQTimer::CONTINUE_PAUSED
                                                 : CPausableQTimer::START_FULL_INTERVAL);
    CStateEx::onEntry(event);
}

void CTimerState::onExit(QEvent* event)
{
    CTimerStatePrivate* d = d_func();
    if (d->exitAction == PAUSE_TIMER)
        d->timer->pause();
    else
        d->timer->stop();
    CStateEx::onExit(event);
}

} // namespace QtOrlix
