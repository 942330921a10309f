// Path and folder of the running program's executable.
#pragma once

#include "zub/zub_export.h"

#include <string>

namespace Zub {

// Absolute path of the executable (UTF-8); "" when it cannot be determined.
ZUB_EXPORT std::string getApplicationFilePath();

// Folder of the executable without a trailing separator; "" when unknown.
ZUB_EXPORT std::string getApplicationDirPath();

} // namespace Zub
