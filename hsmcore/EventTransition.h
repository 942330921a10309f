// A transition taken by events of one custom type, such as the error event.
#pragma once

#include "hsmcore/AbstractTransitionEx.h"
#include "hsmcore/hsmcore_export.h"

namespace QtOrlix {

class HSMCORE_EXPORT CEventTransition : public CAbstractTransitionEx
{
    Q_OBJECT
public:
    explicit CEventTransition(int eventType, const QString& name = QString());
    CEventTransition(int eventType, QAbstractState* target, const QString& name = QString());
    ~CEventTransition() override;

    int eventType() const;

protected:
    bool eventTest(QEvent* event) override;

private:
    int m_eventType;
};

} // namespace QtOrlix
