// A state that branches on a boolean: evaluateAndPostEvent emits
// signalTrue() or signalFalse(), and the transitions set with
// setConditionTrueTarget / setConditionFalseTarget take them.
#pragma once

#include "hsmcore/StateEx.h"
#include "hsmcore/hsmcore_export.h"

class QSignalTransition;

namespace QtOrlix {

class HSMCORE_EXPORT CConditionalState : public CStateEx
{
    Q_OBJECT
public:
    explicit CConditionalState(const QString& name, QState* parent = nullptr);
    ~CConditionalState() override;

    void evaluateAndPostEvent(bool condition);

    // Each replaces (and deletes) the previous transition of its kind. A
    // receiver's slot is connected to the transition's triggered().
    QSignalTransition* setConditionTrueTarget(QAbstractState* target, const QString& name = QString(),
                                              QObject* receiver = nullptr, const char* slot = nullptr);
    QSignalTransition* setConditionFalseTarget(QAbstractState* target, const QString& name = QString(),
                                               QObject* receiver = nullptr, const char* slot = nullptr);

signals:
    void signalTrue();
    void signalFalse();

private:
    QSignalTransition* replaceTransition(QSignalTransition*& current, const char* signal, QAbstractState* target,
                                         const QString& name, QObject* receiver, const char* slot);

    QSignalTransition* m_trueTransition = nullptr;   // owned as a transition of this state
    QSignalTransition* m_falseTransition = nullptr;  // owned as a transition of this state
};

} // namespace QtOrlix
