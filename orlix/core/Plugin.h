// One loaded plug-in library with its two entry points. Copies share the
// library. Once loaded, a plug-in's code stays mapped until the process ends
// (see CPluginLibrary); library() remains a holder for objects that want to
// say they depend on it.
#pragma once

#include "orlix/core/PluginLibrary.h"

#include <memory>
#include <string>

namespace Zub {

// Registry is the registry class; Registry::PluginManagerType is the type
// that the library's "registerPlugin" entry point takes.
template <class Registry> class CPlugin
{
public:
    // Loads the library at path and resolves both entry points; throws
    // std::runtime_error when it cannot (the library is not left loaded).
    explicit CPlugin(const std::string& path) : m_library(std::make_shared<CPluginLibrary>(path)) {}
    CPlugin(const CPlugin& other) = default;
    CPlugin& operator=(const CPlugin& other) = delete;
    virtual ~CPlugin() = default;

    // Calls the library's "registerPlugin" with the registry.
    void registerPlugin(Registry* registry) const
    {
        typedef void (*RegisterFunction)(typename Registry::PluginManagerType*);
        reinterpret_cast<RegisterFunction>(m_library->registerPluginEntry())(registry);
    }

    // A holder of the library.
    std::shared_ptr<void> library() const { return m_library; }

private:
    std::shared_ptr<CPluginLibrary> m_library;
};

} // namespace Zub
