// The root of every state machine of this library: a QStateMachine with a
// register of do-activity states (stopped with the machine), one error event
// with a slot that posts it, notifications on entry and exit of extended
// states, and the logger that all its states and transitions write to.
#pragma once

#include "hsmcore/hsmcore_export.h"

#include <QStateMachine>

#include <memory>

namespace log4cplus {
class Logger;
}

namespace QtOrlix {

class CStateEx;
class CStateWithDoActivity;
class CStateMachinePrivate;

class HSMCORE_EXPORT CStateMachine : public QStateMachine
{
    Q_OBJECT
public:
    // Logs to "StateMachineLogger" until setLogger picks another.
    explicit CStateMachine(QObject* parent = nullptr);
    // Stops nothing: the owner stops the machine first.
    ~CStateMachine() override;

    // Adds the state like QStateMachine::addState; a do-activity state is
    // also registered, so a state built under the machine and added again
    // is registered (and later stopped) twice.
    void addState(QAbstractState* state);

    // signal is a SIGNAL() signature; the sender's signal then posts the
    // error event.
    void connectErrorSignal(QObject* sender, const char* signal);
    void disconnectErrorSignal(QObject* sender, const char* signal);

    // Posts the error event; states report failed actions through it.
    virtual void handleException(QObject* sender, const QString& text);
    virtual void notifyStateEntry(QtOrlix::CStateEx* state);
    virtual void notifyStateExit(QtOrlix::CStateEx* state);

    // Whether state is in the current configuration. Call it on the
    // machine's thread.
    bool isStateActive(QAbstractState* state) const;

    // Set before the machine runs; read unlocked afterwards.
    log4cplus::Logger& logger();
    void setLogger(const log4cplus::Logger& logger);
    void setLogger(const QString& name);

    // The state itself if it is an extended machine, else its machine if that
    // is one, else null.
    static CStateMachine* machineEx(QAbstractState* state);

signals:
    void stateChangedInfo(QString StateInfo);
    void errorEventPosted();
    void stateEntered(QtOrlix::CStateEx* State);
    void stateExited(QtOrlix::CStateEx* State);

public slots:
    // Stops the machine, then every registered do-activity. Callable from any
    // thread: from another one the machine stops on its own thread shortly
    // after, while the do-activities fall silent at once.
    void stop();
    // Stops the do-activities only; the machine keeps running.
    void stopAllDoActivities();
    void emitStateInfo(const QString& text);
    // Posts the error event (any thread) and then emits errorEventPosted().
    void postErrorEvent();

protected:
    // Called by the do-activity state's constructor.
    void addDoActivity(QtOrlix::CStateWithDoActivity* state);

private:
    friend class CStateWithDoActivity;
    std::unique_ptr<CStateMachinePrivate> d;
};

} // namespace QtOrlix
