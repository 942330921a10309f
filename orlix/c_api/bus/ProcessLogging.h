// The logging set-up of the process that the first opening of a
// configuration makes: from "<documents>/Orlix/diaglogger.properties" when
// that file can be read, else the built-in configuration.
#pragma once

#include <string>

namespace Orx {
namespace BusApi {

// The property file's path; "" when the platform names no documents folder.
std::string diagnosticsPropertyFile();

// Sets up logging. A std::runtime_error of the set-up is written as an ERROR
// record on "DiagLogger" and goes no further; any other exception does.
void setUpProcessLogging();

} // namespace BusApi
} // namespace Orx
