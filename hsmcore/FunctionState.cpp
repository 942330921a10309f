/*
 * Calls a receiver's method by name when the state is entered and turns the sender's completion
 * signal into the state's own finished(). The completion signal is connected only from entry to
 * exit. onEntry first runs the base entry, then settles the arguments, connects the signal and
 * calls execute(), which can also be called on its own and then uses the arguments stored last.
 */
#include "hsmcore/FunctionState.h"

#include "hsmcore/Logging_p.h"
#include "hsmcore/StateEx_p.h"

#include <QByteArray>
#include <QGenericArgument>
#include <QMetaObject>
#include <QStateMachine>

#include <array>

namespace QtOrlix {

class CFunctionStatePrivate : public CStateExPrivate
{
public:
    // A plain pointer that nothing here clears, so the object must outlive the state's use of it;
    // the same goes for finishedSender.
    QObject* receiver = nullptr;
    QByteArray method;
    QObject* finishedSender = nullptr;
    QByteArray finishedSignal;
    // Never reset: after one setArguments call, the arguments of an entering signal are ignored
    // for good.
    bool argumentsSet = false;
    std::array<QVariant, CFunctionState::maxArgumentCount> arguments;

    void connectFinished(CFunctionState* state, bool on)
    {
        // Without a completion signal, the state has to end by leave() or some other transition.
        if (finishedSender == nullptr || finishedSignal.isEmpty())
            return;
        // Signal to signal: the completion is re-emitted as finished(), which transitions from
        // addFinishedTransitionV2 wait for. The disconnect must name the same four parts to match.
        if (on)
            QObject::connect(finishedSender, finishedSignal.constData(), state, SIGNAL(finished()));
        else
            QObject::disconnect(finishedSender, finishedSignal.constData(), state, SIGNAL(finished()));
    }
};

namespace {

QString defaultName(const QObject* receiver, const char* method)
{
    return Internal::nameOrZero(receiver) + QStringLiteral("->")
           + QString::fromLatin1(method != nullptr ? method : "");
}

} // namespace

CFunctionState::CFunctionState(QObject* receiver, const char* method, QObject* finishedSender,
                               const char* finishedSignal, QState* parent, const QString& name)
    : CStateEx(*new CFunctionStatePrivate, name.isEmpty() ? defaultName(receiver, method) : name,
               QState::ExclusiveStates, parent, nullptr)
{
    CFunctionStatePrivate* d = d_func();
    d->receiver = receiver;
    // A null method becomes an empty array, which execute() tests for.
    d->method = method;
    d->finishedSender = finishedSender != nullptr ? finishedSender : receiver;
    d->finishedSignal = finishedSignal;
}

CFunctionState::CFunctionState(QObject* receiver, const char* method, const char* finishedSignal, QState* parent,
                               const QString& name)
    : CFunctionState(receiver, method, receiver, finishedSignal, parent, name)
{
}

CFunctionState::~CFunctionState() = default;

CFunctionStatePrivate* CFunctionState::d_func()
{
    return static_cast<CFunctionStatePrivate*>(CStateEx::d_func());
}

const CFunctionStatePrivate* CFunctionState::d_func() const
{
    return static_cast<const CFunctionStatePrivate*>(CStateEx::d_func());
}

void CFunctionState::setArguments(QVariant a0, QVariant a1, QVariant a2, QVariant a3, QVariant a4, QVariant a5,
                                  QVariant a6, QVariant a7, QVariant a8, QVariant a9)
{
    CFunctionStatePrivate* d = d_func();
    d->arguments = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
    // Set even when all values are left at their defaults, so setArguments() with no values forces
    // a call without arguments.
    d->argumentsSet = true;
}

void CFunctionState::execute()
{
    CFunctionStatePrivate* d = d_func();
    if (d->receiver == nullptr || d->method.isEmpty())
        return;
    std::array<QGenericArgument, maxArgumentCount> args;
    // Each argument only points into d->arguments. Qt builds the signature from the type names up
    // to the first empty one: an int and a QString look up method(int,QString), and a value after
    // an invalid one is not passed.
    for (int i = 0; i < maxArgumentCount; ++i) {
        const QVariant& value = d->arguments[i];
        if (value.isValid())
            args[i] = QGenericArgument(value.typeName(), value.constData());
    }
    QMetaObject::invokeMethod(d->receiver, d->method.constData(), Qt::AutoConnection, args[0], args[1], args[2],
                              args[3], args[4], args[5], args[6], args[7], args[8], args[9]);
}

void CFunctionState::onEntry(QEvent* event)
{
    // Comes first, so a slot directly connected to entered(QEvent*) can still call setArguments
    // for this very call.
    CStateEx::onEntry(event);
    CFunctionStatePrivate* d = d_func();
    if (!d->argumentsSet && event != nullptr && event->type() == QEvent::StateMachineSignal) {
        const QList<QVariant> signalArguments = static_cast<QStateMachine::SignalEvent*>(event)->arguments();
        // Values beyond the tenth are dropped: a signal with 12 arguments fills indexes 0 to 9.
        const int n = qMin(signalArguments.size(), int(maxArgumentCount));
        for (int i = 0; i < n; ++i)
            d->arguments[i] = signalArguments.at(i);
    }
    // Must precede execute(): a method called directly may emit its completion signal before it
    // returns.
    d->connectFinished(this, true);
    execute();
}

void CFunctionState::onExit(QEvent* event)
{
    d_func()->connectFinished(this, false);
    CStateEx::onExit(event);
}

} // namespace QtOrlix
