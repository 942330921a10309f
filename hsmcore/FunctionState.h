// A state that calls a method of an object by name on entry and is finished
// (emits Qt's finished()) when a completion signal arrives. Arguments come
// from setArguments, or else from the signal that entered the state.
#pragma once

#include "hsmcore/StateEx.h"
#include "hsmcore/hsmcore_export.h"

#include <QVariant>

namespace QtOrlix {

class CFunctionStatePrivate;

class HSMCORE_EXPORT CFunctionState : public CStateEx
{
    Q_OBJECT
public:
    static constexpr int maxArgumentCount = 10;

    // method is a plain method name; finishedSignal a SIGNAL() signature of
    // finishedSender. An empty name names the state "<receiver>-><method>".
    CFunctionState(QObject* receiver, const char* method, QObject* finishedSender, const char* finishedSignal,
                   QState* parent = nullptr, const QString& name = QString());
    // The receiver reports completion itself.
    CFunctionState(QObject* receiver, const char* method, const char* finishedSignal, QState* parent = nullptr,
                   const QString& name = QString());
    ~CFunctionState() override;

    // Fixes the arguments of every later call; invalid values pass nothing.
    void setArguments(QVariant a0 = QVariant(), QVariant a1 = QVariant(), QVariant a2 = QVariant(),
                      QVariant a3 = QVariant(), QVariant a4 = QVariant(), QVariant a5 = QVariant(),
                      QVariant a6 = QVariant(), QVariant a7 = QVariant(), QVariant a8 = QVariant(),
                      QVariant a9 = QVariant());

    // Invokes the method (directly in the receiver's thread, else queued);
    // an unknown method only gets Qt's warning.
    void execute();

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    CFunctionStatePrivate* d_func();
    const CFunctionStatePrivate* d_func() const;
};

} // namespace QtOrlix
