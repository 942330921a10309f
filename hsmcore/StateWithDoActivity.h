// An extended state with a do-activity: doActivity() is emitted every
// interval by a precise timer while the state is active and enabled. The
// state registers with its extended machine, whose stop() silences it until
// the state is entered again.
#pragma once

#include "hsmcore/StateEx.h"
#include "hsmcore/hsmcore_export.h"

namespace QtOrlix {

class CStateWithDoActivityPrivate;

class HSMCORE_EXPORT CStateWithDoActivity : public CStateEx
{
    Q_OBJECT
public:
    // A parent that is neither an extended machine nor a state of one gets a
    // Qt warning, and the do-activity is not stopped with the machine.
    CStateWithDoActivity(const QString& name, QState* parent, int intervalMsecs);
    CStateWithDoActivity(const QString& name, QState::ChildMode childMode, QState* parent, int intervalMsecs);
    ~CStateWithDoActivity() override;

    void setDoActivity(QObject* receiver, const char* slot);
    // While active, starts or stops the timer at once; otherwise it applies
    // from the next entry.
    void enableDoActivity(bool on);
    int intervalMsecs() const;

signals:
    void doActivity();

public slots:
    // Any thread: signals are blocked at once, so no doActivity() is
    // delivered after the call; the timer stops in its own thread.
    void stop();

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private slots:
    void stopTimer();

private:
    void setUpDoActivity(int intervalMsecs);
    CStateWithDoActivityPrivate* d_func();
    const CStateWithDoActivityPrivate* d_func() const;
};

} // namespace QtOrlix
