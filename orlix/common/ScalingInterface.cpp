#include "orlix/common/ScalingInterface.h"

#include "orlix/common/BremaPt100Scaling.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "zub/Diag.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <dlfcn.h>

#include <memory>
#include <stdexcept>

// Whether this copy of the library came in with the process (1) or was
// loaded later (0). Exported so that the answer can be checked per copy.
extern "C" ORLIX_COMMON_EXPORT int orxCommonLoadedWithProcess();

namespace {

bool g_loadedWithProcess = false;

// Objects loaded with the process are in the global symbol scope while their
// constructors run; an object being loaded by dlopen joins it (if at all)
// only after its constructors have run. So: look our marker up in the
// global scope and check that the hit lies in this very copy.
bool isInGlobalScope()
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&isInGlobalScope), &self) == 0)
        return false;
    void* global = dlopen(nullptr, RTLD_LAZY);
    if (!global)
        return false;
    void* marker = dlsym(global, "orxCommonLoadedWithProcess");
    dlclose(global);
    Dl_info found{};
    return marker && dladdr(marker, &found) != 0 && found.dli_fbase == self.dli_fbase;
}

__attribute__((constructor)) void onLibraryLoad()
{
    try {
        g_loadedWithProcess = isInGlobalScope();
        const char* const notice = g_loadedWithProcess ? "DLL_PROCESS_ATTACH (static load)"
                                                       : "DLL_PROCESS_ATTACH (dynamic load)";
        LOG4CPLUS_TRACE(Zub::Diag::diagLogger(), notice);
    } catch (...) {
        // A load hook never fails the load.
    }
}

// Written by a static object, not an ELF destructor: ELF destructors run
// after the exit handlers, and when the library came in by dlopen (a Python
// client, say) log4cplus has shut down by then, so a record would crash the
// exiting process. A static object's destructor is an exit handler itself,
// registered after log4cplus's and so run before it.
struct CUnloadRecord
{
    ~CUnloadRecord()
    {
        try {
            LOG4CPLUS_TRACE(Zub::Diag::diagLogger(), "DLL_PROCESS_DETACH");
        } catch (...) {
        }
    }
};

const CUnloadRecord unloadRecord;

} // namespace

extern "C" int orxCommonLoadedWithProcess()
{
    return g_loadedWithProcess ? 1 : 0;
}

namespace Orx {

namespace {

void addBuiltInScalings(IScalingInterface::FactoryRegistry& registry)
{
    registry.emplace("Orx::CLinearScaling", [](const boost::property_tree::ptree&) {
        return static_cast<IScalingInterface*>(new CLinearScaling(1.0, 0.0));
    });
    registry.emplace("Orx::CBremaPt100Scaling", [](const boost::property_tree::ptree&) {
        return static_cast<IScalingInterface*>(new CBremaPt100Scaling());
    });
}

} // namespace

IScalingInterface::IScalingInterface(const IScalingInterface& other)
    : m_active(other.isActive())
{
}

IScalingInterface& IScalingInterface::operator=(const IScalingInterface& other)
{
    m_active.store(other.isActive(), std::memory_order_relaxed);
    return *this;
}

IScalingInterface::~IScalingInterface() = default;

void IScalingInterface::setActive(bool active)
{
    m_active.store(active, std::memory_order_relaxed);
}

void IScalingInterface::setProperties(const boost::property_tree::ptree& /*properties*/) {}

IScalingInterface* IScalingInterface::createScaling(const boost::property_tree::ptree& channel)
{
    const std::string type =
        channel.get<std::string>("Scaling.<xmlattr>.Type", "Orx::CLinearScaling");
    LOG4CPLUS_TRACE(cfgLogger(), "Creating scaling interface " << type);
    const FactoryFunction factory = scalingFactory(type);
    // Owned here until setProperties has succeeded.
    std::unique_ptr<IScalingInterface> scaling(factory(channel));
    if (!scaling)  // a registered factory that builds nothing
        throwLogged<std::invalid_argument>("std::invalid_argument",
                                           "Scaling type " + type + " not supported");
    scaling->setProperties(channel);
    return scaling.release();
}

IScalingInterface::FactoryFunction IScalingInterface::scalingFactory(std::string typeName)
{
    const FactoryRegistry& registry = scalingFactoryRegistry();
    const auto it = registry.find(typeName);
    if (it == registry.end() || !it->second) {
        throwLogged<std::invalid_argument>("std::invalid_argument",
                                           "Scaling type " + typeName + " not supported");
    }
    return it->second;
}

IScalingInterface::FactoryRegistry& IScalingInterface::scalingFactoryRegistry()
{
    // Filled during the (thread-safe) first initialisation; refilled when a
    // user emptied it.
    static FactoryRegistry registry = [] {
        FactoryRegistry r;
        addBuiltInScalings(r);
        return r;
    }();
    if (registry.empty())
        addBuiltInScalings(registry);
    return registry;
}

} // namespace Orx
