#include "orlix/common/LoggedThrow.h"

#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Orx {

void logThrow(const char* className, const std::string& text)
{
    LOG4CPLUS_ERROR(exceptionLogger(), "Exception " << className << " thrown: " << text);
}

} // namespace Orx
