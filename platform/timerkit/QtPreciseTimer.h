// A QTimer that keeps millisecond accuracy, for periodic work whose interval
// matters more than its cost (the do-activities of the state machines).
#pragma once

#include "platform/timerkit/timerkit_export.h"

#include <QTimer>

namespace QtOrlix {

class TIMERKIT_EXPORT CQtPreciseTimer : public QTimer
{
    Q_OBJECT
public:
    explicit CQtPreciseTimer(QObject* parent = nullptr);
    ~CQtPreciseTimer() override;
};

} // namespace QtOrlix
