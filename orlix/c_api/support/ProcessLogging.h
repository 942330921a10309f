// The logging set-up of a C API client process: from
// "<documents>/Orlix/diaglogger.properties" when that file can be read, else
// the built-in configuration (only the diagnostics logger's warnings and
// errors, on stderr). The first call of any C API function makes it, so that
// a client is quiet by default from its first call on, whichever library
// that call goes to.
#pragma once

#include <string>

namespace Orx {
namespace CApi {

// The property file's path; "" when the platform names no documents folder.
std::string diagnosticsPropertyFile();

// Sets up logging unless that has been done in this process already. A
// std::runtime_error of the set-up is written as an ERROR record on
// "DiagLogger" and counts as done; any other exception reaches the caller
// and leaves the set-up to the next call.
void setUpProcessLogging();

} // namespace CApi
} // namespace Orx
