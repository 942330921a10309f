// Generic loader of plug-in libraries, keyed by the library's path. Each
// library is loaded once and asked once to register itself.
#pragma once

#include "orlix/core/Plugin.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Zub {

template <class Registry> class CPluginRegistryBase
{
public:
    CPluginRegistryBase() = default;
    CPluginRegistryBase(const CPluginRegistryBase& other) : m_plugins(other.m_plugins) {}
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
        const CPlugin<Registry>& plugin = inserted.first->second;
        CRegistering registering(m_registeringLibrary, plugin.library());
        plugin.registerPlugin(static_cast<Registry*>(this));
    }

    // Forgets every plug-in; each library is unloaded with its last holder.
    void unloadPlugins() { m_plugins.clear(); }

protected:
    // While a library's "registerPlugin" runs: a holder of that library, for
    // the objects it registers to keep; otherwise empty.
    std::shared_ptr<void> registeringLibrary() const { return m_registeringLibrary; }

private:
    // Sets the registering library for one "registerPlugin" call, also when
    // it throws.
    class CRegistering
    {
    public:
        CRegistering(std::shared_ptr<void>& slot, std::shared_ptr<void> library) : m_slot(slot)
        {
            m_slot = std::move(library);
        }
        ~CRegistering() { m_slot.reset(); }
        CRegistering(const CRegistering&) = delete;
        CRegistering& operator=(const CRegistering&) = delete;

    private:
        std::shared_ptr<void>& m_slot;
    };

    std::map<std::string, CPlugin<Registry>> m_plugins;
    std::shared_ptr<void> m_registeringLibrary;
};

} // namespace Zub
