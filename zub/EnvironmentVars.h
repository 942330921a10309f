// Folder variables of the process environment and ${NAME} references to
// environment variables inside configuration values.
#pragma once

#include "zub/zub_export.h"

#include <string>

namespace Zub {
namespace Env {

// Sets COMMON_APPDATA, APPDATA, COMMON_DOCUMENTS (special folders 35, 26 and
// 46) and APP_PATH (the program's folder) in the process environment, the
// first time it is called in the process; later calls change nothing. A
// folder that cannot be determined gives an empty value. Safe to call from
// several threads; variables are meant to be defined during start-up.
ZUB_EXPORT void initEnvironmentVars();

// Replaces every "${NAME}" whose variable is set and not empty by its value;
// values are inserted as they are, not scanned again. A reference to an unset
// or empty variable stays in the text unchanged. An opening "${" without a
// closing "}" makes the whole result empty. There is no escape, no nesting
// and no default value.
ZUB_EXPORT std::string substituteEnvironmentVars(const std::string& text);

} // namespace Env
} // namespace Zub
