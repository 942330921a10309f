#include "orlix/core/BoostPropertyConfigurator.h"

#include "orlix/common/ConfigurationXml.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTreeVariableSetter.h"
#include "orlix/common/PropertyTreeXml.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/ConfigurationFile_p.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBus.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/core/IoChannelRegistry.h"

#include <boost/filesystem/operations.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <boost/property_tree/exceptions.hpp>

#include <initializer_list>
#include <locale>
#include <memory>

namespace pt = boost::property_tree;

namespace Orx {

namespace {

// Leave comments out of the tree and keep element text as written.
constexpr int XmlReadFlags = pt::xml_parser::no_comments;

const char* const CommentKey = "<xmlcomment>";

// A factory that hands back nothing would otherwise be dereferenced a line later.
template <class T> void checkCreated(const T* object, const std::string& typeName)
{
    if (object == nullptr) {
        throwConfigurationError("Factory " + typeName + " created no object");
    }
}

// "Device "<name>"", from the keys the factories take names from; the type
// when the entry names nothing.
std::string entryLabel(const char* kind, const pt::ptree& properties, const std::string& typeName,
                       std::initializer_list<const char*> nameKeys)
{
    for (const char* key : nameKeys) {
        if (const boost::optional<std::string> name = properties.get_optional<std::string>(key)) {
            if (!name->empty())
                return std::string(kind) + " \"" + *name + "\"";
        }
    }
    return std::string(kind) + " entry of type " + typeName;
}

// Runs one step of building an entry. A value that does not convert or is
// out of range names its key and the text found; the entry it belongs to is
// known only here, and goes in front.
template <class Step> void withEntryNamed(const std::string& label, Step step)
{
    try {
        step();
    } catch (const pt::ptree_bad_data& error) {
        throwConfigurationError(label + ": " + error.what());
    }
}

} // namespace

void throwConfigurationError(const std::string& text)
{
    throwLogged<CConfigurationException>("CConfigurationException", text);
}

bool isPlainFileName(const std::string& name)
{
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

void readConfigurationFile(const std::string& fileName, const std::string& rootPath,
                           pt::ptree& document, pt::ptree& subtree)
{
    LOG4CPLUS_TRACE(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("DiagLogger")),
                    "Filename: " << fileName << "  Root: " << rootPath);
    // On Linux a folder opens like a file and fails only while it is read,
    // with a stream error; report it as the file that cannot be opened it is.
    boost::system::error_code error;
    if (boost::filesystem::is_directory(fileName, error)) {
        throw pt::xml_parser_error("cannot open file", fileName, 0);
    }
    document.clear();
    readConfigurationXml(fileName, document, XmlReadFlags);
    // Taken out of the document rather than copied.
    subtree.clear();
    subtree.swap(document.get_child(rootPath));
}

CBoostPropertyConfigurator::CBoostPropertyConfigurator(const std::string& fileName,
                                                       const std::string& rootPath)
{
    pt::ptree document;
    readConfigurationFile(fileName, rootPath, document, m_parsedPropertyTree);
}

CBoostPropertyConfigurator::CBoostPropertyConfigurator(pt::ptree& tree) : m_parsedPropertyTree(tree)
{
}

CBoostPropertyConfigurator::CBoostPropertyConfigurator(const CBoostPropertyConfigurator& other) =
    default;

CBoostPropertyConfigurator&
CBoostPropertyConfigurator::operator=(const CBoostPropertyConfigurator& other) = default;

CBoostPropertyConfigurator::~CBoostPropertyConfigurator() = default;

void CBoostPropertyConfigurator::configure()
{
    configuresBusses();
    configureDevices();
    configureIoChannels();
}

void CBoostPropertyConfigurator::configuresBusses()
{
    configureList("BusList", &CBoostPropertyConfigurator::parseBusConfiguration);
}

void CBoostPropertyConfigurator::configureDevices()
{
    configureList("DeviceList", &CBoostPropertyConfigurator::parseDeviceConfiguration);
}

void CBoostPropertyConfigurator::configureIoChannels()
{
    configureList("ChannelList", &CBoostPropertyConfigurator::parseChannelConfiguration);
}

void CBoostPropertyConfigurator::configureList(const char* listName, EntryParser parseEntry)
{
    const pt::ptree& tree = m_parsedPropertyTree;
    const auto list = tree.get_child_optional(listName);
    if (!list) {
        LOG4CPLUS_TRACE(cfgLogger(), "No " << listName);
        return;
    }
    for (auto entry = list->begin(); entry != list->end(); ++entry) {
        if (entry->first != CommentKey) {
            (this->*parseEntry)(entry);
        }
    }
}

void CBoostPropertyConfigurator::parseBusConfiguration(pt::ptree::const_iterator& entry)
{
    const pt::ptree& properties = entry->second;
    const std::string typeName = properties.get<std::string>("Type");
    CEnvironment* environment = CEnvironment::getInstance();
    const std::shared_ptr<IBusFactory> factory = environment->getBusFactoryRegistry().get(typeName);

    const std::string label = entryLabel("Bus", properties, typeName, {"BusName", "<xmlattr>.Name"});

    // Owned from here on, so a bus whose setProperties fails is deleted rather
    // than lost: it never reaches the registry.
    std::shared_ptr<IBus> bus;
    withEntryNamed(label, [&] { bus.reset(factory->createObject(properties)); });
    checkCreated(bus.get(), typeName);
    withEntryNamed(label, [&] { bus->setProperties(properties); });
    // A taken name keeps the bus registered first; this one dies here.
    environment->busRegistry().put(bus);
}

void CBoostPropertyConfigurator::parseDeviceConfiguration(pt::ptree::const_iterator& entry)
{
    const pt::ptree& properties = entry->second;
    const std::string typeName = properties.get<std::string>("Type");
    CEnvironment* environment = CEnvironment::getInstance();
    const std::shared_ptr<IDeviceFactory> factory =
        environment->getDeviceFactoryRegistry().get(typeName);

    const std::string label =
        entryLabel("Device", properties, typeName, {"<xmlattr>.Name", "DeviceName"});

    std::shared_ptr<IDeviceInterface> device;
    withEntryNamed(label, [&] { device.reset(factory->createObject(properties)); });
    checkCreated(device.get(), typeName);
    if (!environment->deviceRegistry().put(device)) {
        // The registry keeps the first device of that name (and warns); the
        // refused one is not configured and dies with this function.
        return;
    }
    withEntryNamed(label, [&] { device->setProperties(properties); });
}

void CBoostPropertyConfigurator::parseChannelConfiguration(pt::ptree::const_iterator& entry)
{
    const pt::ptree& properties = entry->second;
    const std::string typeName = properties.get<std::string>("Type");
    CEnvironment* environment = CEnvironment::getInstance();
    const std::shared_ptr<IIoChannelFactory> factory =
        environment->getIoChannellFactoryRegistry().get(typeName);

    auto buildChannel = [&](const pt::ptree& channelProperties) {
        const std::string label =
            entryLabel("Channel", channelProperties, typeName, {"ChannelName", "<xmlattr>.Name"});
        std::shared_ptr<IIoChannelInterface> channel;
        withEntryNamed(label, [&] { channel.reset(factory->createObject(channelProperties)); });
        checkCreated(channel.get(), typeName);
        if (!environment->ioChannelRegistry().put(channel)) {
            // As for devices: the refused channel is not configured.
            return;
        }
        withEntryNamed(label, [&] { channel->setProperties(channelProperties); });
    };

    const int start = properties.get<int>("<xmlattr>.Start", 0);
    const boost::optional<int> count = properties.get_optional<int>("<xmlattr>.Count");
    const int step = properties.get<int>("<xmlattr>.Step", 1);

    if (!count) {
        buildChannel(properties);
        return;
    }
    if (*count > 0 && step <= 0) {
        // The counter would never reach Count.
        throwConfigurationError("Channel template of type " + typeName + " has Step " +
                                std::to_string(step) + " with Count " + std::to_string(*count) +
                                "; Step must be positive.");
    }

    CPropertyTreeVariableSetter setter;
    setter.setTemplate(properties);
    // 64-bit arithmetic: Start + i + 1 and i + Step must not overflow for
    // templates near the int limits.
    for (long long i = 0; i < *count; i += step) {
        const long long index = static_cast<long long>(start) + i;
        setter.setVariable("Count", std::to_string(i));
        setter.setVariable("Index", std::to_string(index));
        setter.setVariable("Count1", std::to_string(i + 1));
        setter.setVariable("Index1", std::to_string(index + 1));
        pt::ptree expanded;
        setter.process(&expanded);
        buildChannel(expanded);
    }
}

} // namespace Orx
