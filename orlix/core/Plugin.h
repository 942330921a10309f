// One loaded plug-in library with its two entry points. Copies share the
// library; it is unloaded when the last holder goes away. Objects whose code
// lives in the library can hold it too (see library()), so that it is not
// unloaded under them.
#pragma once

#include <QLibrary>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>

namespace Zub {

// Registry is the registry class; Registry::PluginManagerType is the type
// that the library's "registerPlugin" entry point takes.
template <class Registry> class CPlugin
{
public:
    // Loads the library at path and resolves both entry points; throws
    // std::runtime_error when it cannot (the library is not left loaded).
    explicit CPlugin(const std::string& path);
    CPlugin(const CPlugin& other);
    CPlugin& operator=(const CPlugin& other) = delete;
    virtual ~CPlugin();

    // Calls the library's "registerPlugin" with the registry.
    void registerPlugin(Registry* registry) const;

    // A holder of the library: it stays loaded while this pointer or a copy
    // of it lives.
    std::shared_ptr<void> library() const { return d->library; }

private:
    struct CPluginPrivate
    {
        std::shared_ptr<QLibrary> library;
        QFunctionPointer getEngineVersion = nullptr;
        QFunctionPointer registerPlugin = nullptr;
    };
    std::unique_ptr<CPluginPrivate> d;
};

template <class Registry>
CPlugin<Registry>::CPlugin(const std::string& path) : d(new CPluginPrivate)
{
    // The last holder, whichever it is, unloads the library.
    d->library.reset(new QLibrary(QString::fromStdString(path)), [](QLibrary* library) {
        library->unload();
        delete library;
    });
    if (!d->library->load())
        throw std::runtime_error("Could not load shared library " + path);
    d->getEngineVersion = d->library->resolve("getEngineVersion");
    d->registerPlugin = d->library->resolve("registerPlugin");
    if (!d->getEngineVersion || !d->registerPlugin) {
        d->library->unload();
        throw std::runtime_error("The file " + path + " is not a valid plugin");
    }
}

template <class Registry>
CPlugin<Registry>::CPlugin(const CPlugin& other) : d(new CPluginPrivate(*other.d))
{
}

template <class Registry> CPlugin<Registry>::~CPlugin() = default;

template <class Registry> void CPlugin<Registry>::registerPlugin(Registry* registry) const
{
    typedef void (*RegisterFunction)(typename Registry::PluginManagerType*);
    reinterpret_cast<RegisterFunction>(d->registerPlugin)(registry);
}

} // namespace Zub
