/*
 * Defines the virtual destructor out of line, giving the vtable one home.
 */
#include "zub/AlarmTimerManager.h"

namespace Zub {

CAlarmTimerManager::~CAlarmTimerManager() = default;

} // namespace Zub
