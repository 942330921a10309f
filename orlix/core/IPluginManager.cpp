/*
 * Defines the plug-in manager interface's virtual destructor, which traces each destruction.
 */
#include "orlix/core/IPluginManager.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

IPluginManager::~IPluginManager()
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance("CtorDtorLogger"), "DTOR IPluginManager");
}

} // namespace Orx
