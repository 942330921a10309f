// The extended state: a QState that logs its entry and exit with its path,
// keeps an active flag readable from any thread, tells its extended machine
// when it is entered and left, and adds the extended transitions.
#pragma once

#include "hsmcore/StateExInterface.h"
#include "hsmcore/hsmcore_export.h"

#include <QState>

#include <memory>

namespace QtOrlix {

class CConditionalTransition;
class CEventTransition;
class CManualTransition;
class CSignalTransitionEx;
class CStateExPrivate;

class HSMCORE_EXPORT CStateEx : public QState, public CStateExInterface
{
    Q_OBJECT
    Q_INTERFACES(QtOrlix::CStateExInterface)
public:
    // With both a parent and an entry slot (a SLOT() signature), entered()
    // of this state calls that slot of the parent.
    explicit CStateEx(const QString& name, QState* parent = nullptr, const char* entrySlot = nullptr);
    CStateEx(const QString& name, QState::ChildMode childMode, QState* parent = nullptr,
             const char* entrySlot = nullptr);
    ~CStateEx() override;

    // Any thread.
    bool isActive() const;

    void setEntryActivity(QObject* receiver, const char* slot);
    void setExitActivity(QObject* receiver, const char* slot);

    // The add operations return null, after the warning Qt's own
    // QState::addTransition would give, for a null signal or target or a
    // signal the sender does not have. A null receiver connects nothing.
    CSignalTransitionEx* addSignalTransition(QObject* sender, const char* signal, QAbstractState* target,
                                             QObject* receiver = nullptr, const char* slot = nullptr);
    CSignalTransitionEx* addActivityFinishedTransition(QAbstractState* target, QObject* receiver = nullptr,
                                                       const char* slot = nullptr);
    // On finished(), which Qt emits when a final child state is entered.
    CSignalTransitionEx* addFinishedTransitionV2(QAbstractState* target, QObject* receiver = nullptr,
                                                 const char* slot = nullptr);
    // finished, then activity-finished.
    QList<CSignalTransitionEx*> addFinishedTransitions(QAbstractState* target, QObject* receiver = nullptr,
                                                       const char* slot = nullptr);
    // The receiver's slot is connected to triggered(QEvent*).
    CEventTransition* addEventTransition(int eventType, QAbstractState* target, const QString& name = QString(),
                                         QObject* receiver = nullptr, const char* slot = nullptr);
    CEventTransition* addErrorEventTransition(QAbstractState* target, const QString& name = QString(),
                                              QObject* receiver = nullptr, const char* slot = nullptr);
    CConditionalTransition* addConditionalTransition(QAbstractState* trueTarget, QAbstractState* falseTarget,
                                                     const QString& name = QString());
    CManualTransition* addManualTransition(QAbstractState* target, const QString& name = QString());

    // Detaches a child state by clearing its parent; it is not deleted.
    void removeState(QAbstractState* state);

signals:
    void entered(QEvent* Event);
    void exited(QEvent* Event);
    void activityFinished();

public slots:
    // Emits activityFinished(), which the activity-finished transitions take.
    void leave();
    // Has the extended machine post its error event; a state outside an
    // extended machine only warns.
    void postErrorEvent();

protected:
    CStateEx(CStateExPrivate& dd, const QString& name, QState::ChildMode childMode, QState* parent,
             const char* entrySlot);

    // Entry: log, active flag, entered(), the machine's notifyStateEntry,
    // Qt's entry. Exit in the same order.
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

    CStateExPrivate* d_func() { return d.get(); }
    const CStateExPrivate* d_func() const { return d.get(); }

private:
    std::unique_ptr<CStateExPrivate> d;
};

} // namespace QtOrlix
