// The logger "CApiLogger" that the C API libraries share for their ERROR,
// INFO and TRACE records, looked up once per library.
#pragma once

namespace log4cplus {
class Logger;
}

namespace Orx {
namespace CApi {

log4cplus::Logger& cApiLogger();

} // namespace CApi
} // namespace Orx
