/*
 * A QTimer whose constructor selects Qt::PreciseTimer; the rest is inherited unchanged.
 */
#include "platform/timerkit/QtPreciseTimer.h"

namespace QtOrlix {

CQtPreciseTimer::CQtPreciseTimer(QObject* parent)
    : QTimer(parent)
{
    setTimerType(Qt::PreciseTimer);
}

CQtPreciseTimer::~CQtPreciseTimer() = default;

} // namespace QtOrlix
