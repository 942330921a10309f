// Writes a QString to a standard stream as UTF-8, so log lines can carry
// object names as they are.
#pragma once

#include "platform/timerkit/timerkit_export.h"

#include <iosfwd>

class QString;

TIMERKIT_EXPORT std::ostream& operator<<(std::ostream& out, const QString& text);
