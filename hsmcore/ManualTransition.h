// A transition fired by a call: trigger() emits the transition's own signal,
// which the machine takes only while the source state is active.
#pragma once

#include "hsmcore/SignalTransitionEx.h"
#include "hsmcore/hsmcore_export.h"

namespace QtOrlix {

class HSMCORE_EXPORT CManualTransition : public CSignalTransitionEx
{
    Q_OBJECT
public:
    explicit CManualTransition(const QString& name, QState* source = nullptr);
    explicit CManualTransition(QState* source = nullptr);
    ~CManualTransition() override;

signals:
    void triggerSlotCalled();

public slots:
    // Any thread: Qt queues the signal to the machine.
    void trigger();
};

} // namespace QtOrlix
