/*
 * Opens a shared library with dlopen and accepts it only if it exports both entry points;
 * "getEngineVersion" is merely looked up, never called. An accepted library is then pinned with
 * RTLD_NODELETE.
 */
#include "orlix/core/PluginLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace Zub {

namespace {

CPluginLibrary::EntryPoint entryPoint(void* handle, const char* name)
{
    return reinterpret_cast<CPluginLibrary::EntryPoint>(dlsym(handle, name));
}

} // namespace

CPluginLibrary::CPluginLibrary(const std::string& path)
{
    m_handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!m_handle)
        throw std::runtime_error("Could not load shared library " + path);
    m_registerPlugin = entryPoint(m_handle, "registerPlugin");
    if (!entryPoint(m_handle, "getEngineVersion") || !m_registerPlugin) {
        // The destructor does not run when the constructor throws, so the handle is closed here.
        dlclose(m_handle);
        throw std::runtime_error("The file " + path + " is not a valid plugin");
    }
    // From now on the library is never unmapped, whatever closes it later.
    if (void* pinned = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(pinned);
}

CPluginLibrary::~CPluginLibrary()
{
    dlclose(m_handle);
}

} // namespace Zub
