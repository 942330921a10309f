#include "zub/EnvironmentVars.h"

#include "zub/ApplicationPath.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"
#include "zub/SpecialFolder.h"

#include <atomic>
#include <cstdlib>

namespace Zub {
namespace Env {

namespace {

std::atomic<bool> g_defined{false};

// Never destroyed, so late callers during process exit still find it.
CMutex& defineMutex()
{
    static auto* mutex = new CMutex;
    return *mutex;
}

// setenv copies name and value; the environment never points into our memory.
void setVariable(const char* name, const std::string& value)
{
    ::setenv(name, value.c_str(), 1);
}

std::string variableValue(const std::string& name)
{
    // A name with an embedded NUL or an '=' cannot name a variable; getenv
    // would look up its first part, or match the start of another variable's
    // value, and expand the wrong thing.
    if (name.empty() || name.find('\0') != std::string::npos || name.find('=') != std::string::npos)
        return std::string();
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

void initEnvironmentVars()
{
    if (g_defined.load(std::memory_order_acquire))
        return;
    CGuard guard(defineMutex());
    if (g_defined.load(std::memory_order_relaxed))
        return;
    setVariable("COMMON_APPDATA", GetSpecialFolder(SPECIAL_FOLDER_COMMON_APPDATA));
    setVariable("APPDATA", GetSpecialFolder(SPECIAL_FOLDER_APPDATA));
    setVariable("COMMON_DOCUMENTS", GetSpecialFolder(SPECIAL_FOLDER_COMMON_DOCUMENTS));
    setVariable("APP_PATH", getApplicationDirPath());
    g_defined.store(true, std::memory_order_release);
}

std::string substituteEnvironmentVars(const std::string& text)
{
    std::string result = text;
    std::string::size_type pos = 0;
    while (result.size() >= 2 && pos <= result.size() - 2) {
        const std::string::size_type start = result.find("${", pos);
        if (start == std::string::npos)
            return result;
        const std::string::size_type end = result.find('}', start);
        if (end == std::string::npos)
            return std::string();
        const std::string value = variableValue(result.substr(start + 2, end - start - 2));
        if (value.empty()) {
            pos = end + 1;
        } else {
            result.replace(start, end - start + 1, value);
            pos = start + value.size();
        }
    }
    return result;
}

} // namespace Env
} // namespace Zub
