// The custom event types of the library, registered once per process when
// the library is loaded. One translation unit, so they are taken in a fixed
// order.
#include "hsmcore/ConditionalTransition.h"
#include "hsmcore/Logging_p.h"

#include <QEvent>
#include <QObject>

namespace QtOrlix {

const int Internal::errorEventType = QEvent::registerEventType();
const int CConditionalTransition::EventYes = QEvent::registerEventType();
const int CConditionalTransition::EventNo = QEvent::registerEventType();

QString Internal::nameOrZero(const QObject* object)
{
    return object != nullptr ? object->objectName() : QStringLiteral("0");
}

} // namespace QtOrlix
