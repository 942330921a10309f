#include "orlix/core/Environment.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Event.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/Loggers.h"
#include "orlix/core/BoostPropertyConfigurator.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/ConfigurationFile_p.h"
#include "orlix/core/Environment_p.h"
#include "orlix/core/IBus.h"
#include "orlix/core/IIoChannelInterface.h"
#include "zub/Diag.h"
#include "zub/EnvironmentVars.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <boost/filesystem/path.hpp>
#include <boost/locale/generator.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <locale>
#include <mutex>

namespace Orx {

void log4cplusMsgHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

CEnvironment* CEnvironment::st_Environment = nullptr;

namespace {

// The application keeps references to its argument count and vector, so they
// live in static storage; the application itself is never deleted.
int st_applicationArgc = 1;
char st_applicationArg0[] = "orlix_core";
char* st_applicationArgv[] = {st_applicationArg0, nullptr};
QCoreApplication* st_application = nullptr;

// The environment that shutdown() is deleting. Destructors of configured
// objects that ask for the environment meanwhile get this one instead of
// creating a new environment that nobody would ever shut down.
CEnvironment* st_dyingEnvironment = nullptr;

// Guards st_Environment and st_dyingEnvironment: threads of the configured
// objects ask for the environment while a closing thread shuts it down.
std::mutex st_instanceMutex;

std::atomic<std::uint64_t> st_generation{0};

bool isDying(const CEnvironment* environment)
{
    std::lock_guard<std::mutex> lock(st_instanceMutex);
    return environment == st_dyingEnvironment;
}

// Makes the operating system's default locale the process locale, so narrow
// path strings convert as the user expects. A LANG naming a locale that is not
// installed must not make the environment impossible to create: what could not
// be installed is then left as it was.
void installDefaultLocale()
{
    try {
        // Only the character-set conversion that narrow and wide paths need,
        // and the locale's basic information: the rest (collation,
        // formatting, calendars and their date formats) is most of the cost
        // of a locale and nothing here uses it.
        boost::locale::generator generator;
        generator.categories(boost::locale::codepage_facet | boost::locale::information_facet);
        generator.characters(boost::locale::char_facet | boost::locale::wchar_t_facet);
        std::locale::global(generator(""));
        boost::filesystem::path::imbue(std::locale());
    } catch (const std::exception& e) {
        LOG4CPLUS_WARN(envLogger(), "Default locale could not be installed: " << e.what());
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Qt messages

void log4cplusMsgHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Function-local static: created once, thread-safely, on the first message.
    static const log4cplus::Logger logger =
        log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("qDebugLogger"));

    log4cplus::LogLevel level = log4cplus::NOT_SET_LOG_LEVEL;
    switch (type) {
    case QtDebugMsg:
        level = log4cplus::DEBUG_LOG_LEVEL;
        break;
    case QtWarningMsg:
        level = log4cplus::WARN_LOG_LEVEL;
        break;
    case QtCriticalMsg:
        level = log4cplus::ERROR_LOG_LEVEL;
        break;
    case QtFatalMsg:
        level = log4cplus::FATAL_LOG_LEVEL;
        break;
    case QtInfoMsg:
        level = log4cplus::INFO_LOG_LEVEL;
        break;
    }

    // Release builds of Qt pass no file or function name.
    const QByteArray text = message.toLatin1();
    const char* file = context.file != nullptr ? context.file : "";
    const char* function = context.function != nullptr ? context.function : "";
    char buffer[512] = {};
    std::snprintf(buffer, sizeof(buffer), "%s (%s:%u, %s)\n", text.constData(), file,
                  static_cast<unsigned>(context.line), function);

    if (level != log4cplus::NOT_SET_LOG_LEVEL && logger.isEnabledFor(level)) {
        logger.forcedLog(level, LOG4CPLUS_C_STR_TO_TSTRING(buffer));
    }
    if (type == QtFatalMsg) {
        // Qt aborts the program once the handler returns; make sure the text
        // is seen even where logging is not configured.
        std::cerr << buffer << std::endl;
    }
}

// ---------------------------------------------------------------------------
// Private part

CEnvironmentPrivate::CEnvironmentPrivate(CEnvironment* owner)
    : environment(owner), pluginRegistry(std::make_shared<CPluginRegistry>(owner)),
      eventQueue(std::make_unique<CEnvironmentEventQueue>()), dataPath(".")
{
}

CEnvironmentPrivate::~CEnvironmentPrivate() = default;

void CEnvironmentPrivate::initializeFromFile(const std::string& fileName,
                                             const std::string& rootPath,
                                             boost::property_tree::ptree& document)
{
    environment->initialize();
    boost::property_tree::ptree empty;
    CBoostPropertyConfigurator reader(empty);
    readConfigurationFile(fileName, rootPath, document, reader.parsedPropertyTree());
    propertiesParsed(fileName, reader.parsedPropertyTree());
    LOG4CPLUS_TRACE(envLogger(), "Initializing from file: " << fileName << "  root: " << rootPath);
    init(reader);
}

void CEnvironmentPrivate::init(CBoostPropertyConfigurator& reader)
{
    environmentSettings.clear();
    // Throws "No such node (Environment)" and leaves the registries as they are.
    environmentSettings = reader.parsedPropertyTree().get_child("Environment");

    environment->initLogging();

    dataPath =
        Zub::Env::substituteEnvironmentVars(environmentSettings.get<std::string>("DataPath", "."));

    // The CAN-controller factories stay: they come from the linked drivers, not
    // from the configuration.
    busFactoryRegistry.clear();
    deviceFactoryRegistry.clear();
    ioChannelFactoryRegistry.clear();
    busRegistry.clear();
    deviceRegistry.clear();
    ioChannelRegistry.clear();
    namedObjectRegistry.clear();

    // The plug-ins of the previous configuration are forgotten; their code
    // stays mapped, as slots and queued events of theirs may still run.
    pluginRegistry->unloadPlugins();
    pluginRegistry->loadPlugins(reader.parsedPropertyTree());

    registerFactories();

    reader.configure();
}

void CEnvironmentPrivate::releaseAll()
{
    eventOccurred.disconnect_all_slots();
    propertiesParsed.disconnect_all_slots();
    registerFactories.disconnect_all_slots();
    aboutToDisconnect.disconnect_all_slots();
    connected.disconnect_all_slots();
    canControllerFactoryRegistry.clear();
    ioChannelFactoryRegistry.clear();
    deviceFactoryRegistry.clear();
    busFactoryRegistry.clear();
    namedObjectRegistry.clear();
    // Drained rather than deleted: a destructor below may still signal an event.
    std::shared_ptr<CEvent> event;
    while (eventQueue->take(event)) {
        event.reset();
    }
    ioChannelRegistry.clear();
    busRegistry.clear();
    deviceRegistry.clear();
    // Forgets the plug-ins; their code stays mapped for the process.
    pluginRegistry.reset();
}

// ---------------------------------------------------------------------------
// Creation and destruction

CEnvironment* CEnvironment::getInstance()
{
    std::lock_guard<std::mutex> lock(st_instanceMutex);
    if (st_Environment != nullptr) {
        return st_Environment;
    }
    if (st_dyingEnvironment != nullptr) {
        return st_dyingEnvironment;
    }
    st_Environment = new CEnvironment();
    return st_Environment;
}

CEnvironment::CEnvironment() : d(std::make_unique<CEnvironmentPrivate>(this))
{
    installDefaultLocale();
}

CEnvironment::~CEnvironment()
{
    d.reset();
    LOG4CPLUS_TRACE(ctorDtorLogger(), "DTOR CEnvironment");
}

void CEnvironment::initialize()
{
    if (QCoreApplication::instance() != nullptr || st_application != nullptr) {
        return;
    }
    st_application = new QCoreApplication(st_applicationArgc, st_applicationArgv);
    qInstallMessageHandler(log4cplusMsgHandler);
}

void CEnvironment::initLogging()
{
    Zub::Env::initEnvironmentVars();
    const std::string logConfiguration =
        d->environmentSettings.get<std::string>("LogCfgFilename", "");
    if (!logConfiguration.empty()) {
        Zub::Diag::init(Zub::Env::substituteEnvironmentVars(logConfiguration));
    }
}

// ---------------------------------------------------------------------------
// Configuration

void CEnvironment::initializeFromFile(const std::string& fileName, const std::string& rootPath)
{
    boost::property_tree::ptree document;
    d->initializeFromFile(fileName, rootPath, document);
}

void CEnvironment::initializeFromTree(boost::property_tree::ptree& tree)
{
    initialize();
    CBoostPropertyConfigurator reader(tree);
    d->propertiesParsed(std::string(), reader.parsedPropertyTree());
    LOG4CPLUS_TRACE(envLogger(), "Initializing from parsed tree");
    d->init(reader);
}

void CEnvironment::addConfiguration(boost::property_tree::ptree& tree)
{
    CBoostPropertyConfigurator reader(tree);
    d->pluginRegistry->loadPlugins(reader.parsedPropertyTree());
    reader.configure();
}

void CEnvironment::addConfiguration(const std::string& fileName, const std::string& rootPath)
{
    CBoostPropertyConfigurator reader(fileName, rootPath);
    d->pluginRegistry->loadPlugins(reader.parsedPropertyTree());
    reader.configure();
}

void CEnvironment::addPluginSearchPath(const std::string& path)
{
    d->pluginRegistry->addPluginSearchPath(path);
}

// ---------------------------------------------------------------------------
// Accessors

CDeviceRegistryBase<IDeviceInterface>& CEnvironment::deviceRegistry()
{
    return d->deviceRegistry;
}

CBusRegistry& CEnvironment::busRegistry()
{
    return d->busRegistry;
}

CIoChannelRegistry& CEnvironment::ioChannelRegistry()
{
    return d->ioChannelRegistry;
}

CNamedObjectRegistry& CEnvironment::namedObjectRegistry()
{
    return d->namedObjectRegistry;
}

CFactoryRegistry<IBusFactory>& CEnvironment::getBusFactoryRegistry()
{
    return d->busFactoryRegistry;
}

CFactoryRegistry<IDeviceFactory>& CEnvironment::getDeviceFactoryRegistry()
{
    return d->deviceFactoryRegistry;
}

CFactoryRegistry<IIoChannelFactory>& CEnvironment::getIoChannellFactoryRegistry()
{
    return d->ioChannelFactoryRegistry;
}

CFactoryRegistry<ICANControllerFactory>& CEnvironment::getCANControllerFactoryRegistry()
{
    return d->canControllerFactoryRegistry;
}

std::string& CEnvironment::dataPath() const
{
    return d->dataPath;
}

CEnvironment::VoidSignal& CEnvironment::connected() const
{
    return d->connected;
}

CEnvironment::VoidSignal& CEnvironment::aboutToDisconnect() const
{
    return d->aboutToDisconnect;
}

CEnvironment::VoidSignal& CEnvironment::registerFactories() const
{
    return d->registerFactories;
}

CEnvironment::PropertiesParsedSignal& CEnvironment::propertiesParsed() const
{
    return d->propertiesParsed;
}

CEnvironment::EventSignal& CEnvironment::eventOccurred() const
{
    return d->eventOccurred;
}

IBus* CEnvironment::getBusPtr(const std::string& name) const
{
    return d->busRegistry.get(name).get();
}

void CEnvironment::throwBadCastException(const std::string& name) const
{
    throwLogged<CBadCastException>("CBadCastException",
                                   "Dynamic cast of " + name + " returned invalid object pointer");
}

// ---------------------------------------------------------------------------
// Connecting, requests and shutdown. Each walk takes a snapshot of the names
// and looks every name up on its own, so no registry lock is held while a
// bus, device or channel runs.

void CEnvironment::connect()
{
    LOG4CPLUS_INFO(envLogger(), "Environment connect");
    for (const std::string& name : d->busRegistry.getAllNames()) {
        d->busRegistry.get(name)->connect();
    }
    for (const std::string& name : d->deviceRegistry.getAllNames()) {
        d->deviceRegistry.get(name)->connectToDevice();
    }
    for (const std::string& name : d->ioChannelRegistry.getAllNames()) {
        d->ioChannelRegistry.get(name)->connectToDevice();
    }
    d->connected();
}

void CEnvironment::disconnect()
{
    // First, so that local control loops stop while their devices still work.
    d->aboutToDisconnect();
    LOG4CPLUS_INFO(envLogger(), "Environment disconnect");
    for (const std::string& name : d->deviceRegistry.getAllNames()) {
        d->deviceRegistry.get(name)->disconnectFromDevice();
    }
    for (const std::string& name : d->busRegistry.getAllNames()) {
        d->busRegistry.get(name)->disconnect();
    }
}

void CEnvironment::requestCommunicationStateChange(const CCommunicationStateRequest& request)
{
    LOG4CPLUS_INFO(envLogger(), "Communication state request: " << request.toString());
    for (const std::string& name : d->busRegistry.getAllNames()) {
        const std::shared_ptr<IBus> bus = d->busRegistry.get(name);
        if (bus->isConnected()) {
            bus->requestCommunicationStateChange(request);
        }
    }
}

void CEnvironment::shutdown()
{
    if (isDying(this)) {
        // Reached again from a destructor while this environment is going away.
        return;
    }
    LOG4CPLUS_TRACE(envLogger(), "Environment shutdown");
    // An exception here leaves the environment as it is.
    for (const std::string& name : d->busRegistry.getAllNames()) {
        d->busRegistry.get(name)->shutdown();
    }

    // Marked as dying before it stops being the instance: a slot destroyed
    // from here on that asks for the environment gets this one, never a
    // fresh environment that nobody would shut down.
    {
        std::lock_guard<std::mutex> lock(st_instanceMutex);
        st_dyingEnvironment = this;
        st_Environment = nullptr;
        st_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    d->registerFactories.disconnect_all_slots();

    d->releaseAll();
    delete this;
    std::lock_guard<std::mutex> lock(st_instanceMutex);
    st_dyingEnvironment = nullptr;
}

std::uint64_t CEnvironment::generation()
{
    return st_generation.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Events

void CEnvironment::signalEvent(std::shared_ptr<CEvent>& event)
{
    if (!event) {
        // Nobody could read or print it; drop it here rather than crash a reader.
        LOG4CPLUS_WARN(eventLogger(), "Null event signaled - ignored");
        return;
    }
    if (!d->eventOccurred.empty()) {
        d->eventOccurred(event);
        return;
    }
    d->eventQueue->store(event);
}

bool CEnvironment::readEventQueue(std::shared_ptr<CEvent>& event)
{
    return d->eventQueue->take(event);
}

} // namespace Orx
