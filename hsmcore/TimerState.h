// A state that leaves itself when its time is up: entry starts a pausable
// timer whose timeout() emits activityFinished(). With PAUSE_TIMER the time
// spent in the state adds up over visits until the interval is used.
#pragma once

#include "hsmcore/StateEx.h"
#include "hsmcore/hsmcore_export.h"

namespace QtOrlix {

class CPausableQTimer;
class CTimerStatePrivate;

class HSMCORE_EXPORT CTimerState : public CStateEx
{
    Q_OBJECT
public:
    enum eStateExitTimerAction {
        STOP_TIMER = 0,   // the next entry times the full interval
        PAUSE_TIMER = 1   // the next entry continues with the time left
    };

    explicit CTimerState(const QString& name, QState* parent = nullptr, const char* entrySlot = nullptr);
    ~CTimerState() override;

    void setInterval(int ms);
    int interval() const;
    void setExitTimerAction(eStateExitTimerAction action);
    const CPausableQTimer& timer() const;

public slots:
    // Drops the time spent: the next start times the full interval.
    void resetTimer();

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    CTimerStatePrivate* d_func();
    const CTimerStatePrivate* d_func() const;
};

} // namespace QtOrlix
