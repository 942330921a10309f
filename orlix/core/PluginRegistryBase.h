// Generic loader of plug-in libraries, keyed by the library's path. Each
// library is loaded once and asked once to register itself.
#pragma once

#include "orlix/core/Plugin.h"

#include <map>
#include <string>
#include <utility>

namespace Zub {

template <class Registry> class CPluginRegistryBase
{
public:
    CPluginRegistryBase() = default;
    CPluginRegistryBase(const CPluginRegistryBase& other) = default;
    ~CPluginRegistryBase() { unloadPlugins(); }

    CPluginRegistryBase& operator=(const CPluginRegistryBase& other)
    {
        if (this != &other) {
            unloadPlugins();
            m_plugins = other.m_plugins;
        }
        return *this;
    }

    CPluginRegistryBase& operator=(CPluginRegistryBase&& other)
    {
        if (this != &other) {
            unloadPlugins();
            m_plugins = std::move(other.m_plugins);
            other.m_plugins.clear();
        }
        return *this;
    }

    // Loads the library at path, enters it and calls its "registerPlugin".
    // A path that is already loaded is left alone. Failures are thrown; an
    // exception from "registerPlugin" leaves the library loaded and entered.
    void loadPlugin(const std::string& path)
    {
        if (m_plugins.find(path) != m_plugins.end())
            return;
        auto inserted = m_plugins.emplace(path, CPlugin<Registry>(path));
        inserted.first->second.registerPlugin(static_cast<Registry*>(this));
    }

    // Forgets every plug-in; each library is unloaded with its last holder.
    void unloadPlugins() { m_plugins.clear(); }

private:
    std::map<std::string, CPlugin<Registry>> m_plugins;
};

} // namespace Zub
