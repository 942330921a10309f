// A plug-in library loaded from a path, with its two entry points. A library
// that proved to be a plug-in stays mapped until the process ends: slots it
// connected, events it queued and objects it handed out may run its code at
// any later time, and none of them can be tracked down when it goes.
#pragma once

#include "orlix/core/orlix_core_export.h"

#include <string>

namespace Zub {

class ORLIX_CORE_EXPORT CPluginLibrary
{
public:
    using EntryPoint = void (*)();

    // Loads the library and resolves "getEngineVersion" and "registerPlugin";
    // throws std::runtime_error when it cannot (a library that is no plug-in
    // is not left loaded).
    explicit CPluginLibrary(const std::string& path);
    ~CPluginLibrary();
    CPluginLibrary(const CPluginLibrary&) = delete;
    CPluginLibrary& operator=(const CPluginLibrary&) = delete;

    EntryPoint registerPluginEntry() const { return m_registerPlugin; }

private:
    void* m_handle = nullptr;
    EntryPoint m_registerPlugin = nullptr;
};

} // namespace Zub
