// State of CEnvironment. The declaration order is the destruction order in
// reverse: channels go before buses, buses before devices, and the plug-in
// registry (whose libraries hold the code of many of these objects) last.
#pragma once

#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/NamedObjectRegistry.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/EnvironmentEventQueue.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/ICANControllerFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/core/PluginRegistry.h"

#include <memory>
#include <string>

namespace Orx {

class CBoostPropertyConfigurator;

class CEnvironmentPrivate
{
public:
    explicit CEnvironmentPrivate(CEnvironment* environment);
    ~CEnvironmentPrivate();

    // initializeFromFile, leaving the rest of the file's document in document
    // for a caller that needs more of the file: the file is parsed once.
    void initializeFromFile(const std::string& fileName, const std::string& rootPath,
                            boost::property_tree::ptree& document);

    // The steps shared by initializeFromFile and initializeFromTree.
    void init(CBoostPropertyConfigurator& reader);

    // Releases every object of the environment in the order the members would
    // die, while the environment is still whole: destructors that look at the
    // environment find it intact and find no half-destroyed registry.
    void releaseAll();

    CEnvironment* environment;
    std::shared_ptr<CPluginRegistry> pluginRegistry;
    CDeviceRegistryBase<IDeviceInterface> deviceRegistry;
    CBusRegistry busRegistry;
    CIoChannelRegistry ioChannelRegistry;
    std::unique_ptr<CEnvironmentEventQueue> eventQueue;
    boost::property_tree::ptree environmentSettings;
    CNamedObjectRegistry namedObjectRegistry;
    CFactoryRegistry<IBusFactory> busFactoryRegistry;
    CFactoryRegistry<IDeviceFactory> deviceFactoryRegistry;
    CFactoryRegistry<IIoChannelFactory> ioChannelFactoryRegistry;
    CFactoryRegistry<ICANControllerFactory> canControllerFactoryRegistry;
    std::string dataPath;
    CEnvironment::VoidSignal connected;
    CEnvironment::VoidSignal aboutToDisconnect;
    CEnvironment::VoidSignal registerFactories;
    CEnvironment::PropertiesParsedSignal propertiesParsed;
    CEnvironment::EventSignal eventOccurred;
};

} // namespace Orx
