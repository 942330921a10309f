#include "orlix/c_api/support/LoadRecords.h"

#include "zub/Diag.h"

#include <log4cplus/logger.h>

#include <dlfcn.h>

namespace Orx {
namespace CApi {

namespace {

// Objects loaded with the process are in the global symbol scope while their
// initialisers run; an object being loaded by dlopen joins it (if at all)
// only afterwards. So the name, looked up in the global scope, lies in this
// very library only for a load with the process. (The library's own address
// of the name would not do: it resolves through the global scope as well.)
bool isLoadedWithProcess(const char* exportedName, const void* addressInLibrary)
{
    Dl_info self{};
    if (dladdr(addressInLibrary, &self) == 0)
        return false;
    void* global = dlopen(nullptr, RTLD_LAZY);
    if (global == nullptr)
        return false;
    void* found = dlsym(global, exportedName);
    dlclose(global);
    Dl_info foundInfo{};
    return found != nullptr && dladdr(found, &foundInfo) != 0
           && foundInfo.dli_fbase == self.dli_fbase;
}

void writeTrace(const char* text, const char* file, int line) noexcept
{
    try {
        log4cplus::Logger& logger = Zub::Diag::diagLogger();
        if (logger.isEnabledFor(log4cplus::TRACE_LOG_LEVEL))
            logger.forcedLog(log4cplus::TRACE_LOG_LEVEL, text, file, line, "");
    } catch (...) {
    }
}

} // namespace

CLoadRecords::CLoadRecords(const char* exportedName, const char* file, int line) noexcept
    : m_file(file), m_line(line)
{
    // A load hook never fails the load.
    try {
        writeTrace(isLoadedWithProcess(exportedName, this)
                       ? "DLL_PROCESS_ATTACH (static load)"
                       : "DLL_PROCESS_ATTACH (dynamic load)",
                   m_file, m_line);
    } catch (...) {
    }
}

CLoadRecords::~CLoadRecords()
{
    writeTrace("DLL_PROCESS_DETACH", m_file, m_line);
}

} // namespace CApi
} // namespace Orx
