// The one process-wide object of the device model. It owns everything a
// configuration creates (buses, devices, I/O channels, factories, plug-ins),
// reads configurations, connects and disconnects the configured objects and
// queues events until a client reads them.
//
// Life cycle: getInstance() creates it on first use, shutdown() deletes it;
// the next getInstance() builds a fresh, empty environment. Opening,
// connecting and shutting down come from one caller thread at a time.
#pragma once

#include "orlix/common/Signal.h"
#include "orlix/core/orlix_core_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Orx {

class CEvent;
class IBus;
class IDeviceInterface;
class IBusFactory;
class IDeviceFactory;
class IIoChannelFactory;
class ICANControllerFactory;
class CBusRegistry;
class CIoChannelRegistry;
class CNamedObjectRegistry;
class CCommunicationStateRequest;
class CEnvironmentPrivate;
class BremaEnvironmentConfiguratorPrivate;
template <class T> class CDeviceRegistryBase;
template <class T> class CFactoryRegistry;

class ORLIX_CORE_EXPORT CEnvironment
{
public:
    using VoidSignal = boost::signals2::signal<void()>;
    using PropertiesParsedSignal =
        boost::signals2::signal<void(const std::string&, boost::property_tree::ptree&)>;
    using EventSignal = boost::signals2::signal<void(std::shared_ptr<CEvent>)>;

    CEnvironment(const CEnvironment&) = delete;
    CEnvironment& operator=(const CEnvironment&) = delete;

    // The singleton; created on the first call and after every shutdown().
    static CEnvironment* getInstance();

    // Creates a QCoreApplication (and installs the log4cplus message handler)
    // unless the process already has one.
    void initialize();

    // Reads an XML file and initialises the environment from the subtree at
    // rootPath ("Properties.Orlix" for a device_properties.xml).
    void initializeFromFile(const std::string& fileName, const std::string& rootPath);
    // As above with a tree the caller holds; the tree itself is not changed.
    void initializeFromTree(boost::property_tree::ptree& tree);

    // Loads the plug-ins and builds the buses, devices and channels of a
    // further configuration without clearing anything.
    void addConfiguration(boost::property_tree::ptree& tree);
    void addConfiguration(const std::string& fileName, const std::string& rootPath);

    // Takes effect at the next plug-in loading.
    void addPluginSearchPath(const std::string& path);

    CDeviceRegistryBase<IDeviceInterface>& deviceRegistry();
    CBusRegistry& busRegistry();
    CIoChannelRegistry& ioChannelRegistry();
    CNamedObjectRegistry& namedObjectRegistry();
    CFactoryRegistry<IBusFactory>& getBusFactoryRegistry();
    CFactoryRegistry<IDeviceFactory>& getDeviceFactoryRegistry();
    CFactoryRegistry<IIoChannelFactory>& getIoChannellFactoryRegistry();
    CFactoryRegistry<ICANControllerFactory>& getCANControllerFactoryRegistry();

    // Folder for data files of the drivers (object dictionaries and such).
    std::string& dataPath() const;

    // Emitted at the end of a successful connect().
    VoidSignal& connected() const;
    // Emitted first thing in disconnect(), while everything is still connected.
    VoidSignal& aboutToDisconnect() const;
    // Emitted at each initialisation, after the registries were cleared and the
    // plug-ins loaded; plug-in libraries fill the factory registries from it.
    VoidSignal& registerFactories() const;
    // File name (empty for a tree) and the tree about to be configured; slots
    // may change the tree.
    PropertiesParsedSignal& propertiesParsed() const;
    // Events go straight to these slots while any is connected.
    EventSignal& eventOccurred() const;

    // Every bus connect(), then every device connectToDevice(), then every
    // I/O channel connectToDevice(), each in name order; then connected().
    void connect();
    // aboutToDisconnect(), then every device disconnectFromDevice(), then every
    // bus disconnect(), each in name order.
    void disconnect();
    // Passes the request to every bus that reports itself connected.
    void requestCommunicationStateChange(const CCommunicationStateRequest& request);
    // Shuts every bus down and deletes the environment; every pointer to it,
    // its registries and its objects is invalid afterwards.
    void shutdown();
    // How many environments have been shut down so far. It counts up when
    // an environment stops being the instance, before its objects go: every
    // object of one environment is made while it reads the same.
    static std::uint64_t generation();

    // Hands an event to the eventOccurred() slots or, when none is connected,
    // queues it (1024 entries; when full the event is dropped with a warning).
    // Never waits.
    void signalEvent(std::shared_ptr<CEvent>& event);
    // Takes the oldest queued event; false (event unchanged) when none is queued.
    // Never waits.
    bool readEventQueue(std::shared_ptr<CEvent>& event);

    // The bus registered under name, cast to the driver class a caller needs.
    // Throws CConfigurationException for an unknown name and CBadCastException
    // when the bus is of another class.
    template <class TBus> TBus* getBus(const std::string& name) const
    {
        TBus* bus = dynamic_cast<TBus*>(getBusPtr(name));
        if (bus == nullptr) {
            throwBadCastException(name);
        }
        return bus;
    }

private:
    friend class CEnvironmentPrivate;
    // Initialises from a configuration folder's file and reads that file once.
    friend class BremaEnvironmentConfiguratorPrivate;

    CEnvironment();
    virtual ~CEnvironment();

    void initLogging();
    IBus* getBusPtr(const std::string& name) const;
    [[noreturn]] void throwBadCastException(const std::string& name) const;

    std::unique_ptr<CEnvironmentPrivate> d;

    static CEnvironment* st_Environment;
};

} // namespace Orx

// The environment's own signals are compiled once, in its library
// (CoreSignals.cpp).
extern template class boost::signals2::signal<void(const std::string&, boost::property_tree::ptree&)>;
extern template class boost::signals2::signal<void(std::shared_ptr<Orx::CEvent>)>;
