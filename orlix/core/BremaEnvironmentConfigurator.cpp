/*
 * Sets up the environment from a folder in two stages. The device property file goes to the
 * CEnvironment singleton, which takes its own subtree and leaves the rest of the document in the
 * caller's tree. The plug-in list in that rest then names further XML files of the same folder,
 * and the subtree each of them has for the environment is added to it. The stages cannot be
 * swapped, because the list only becomes known through the first one.
 */
#include "orlix/core/BremaEnvironmentConfigurator.h"

#include "orlix/common/ConfigurationXml.h"
#include "orlix/core/ConfigurationFile_p.h"
#include "orlix/core/Environment.h"
#include "orlix/core/Environment_p.h"
#include "zub/EnvironmentVars.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include "orlix/common/PropertyTree.h"
#include "orlix/common/PropertyTreeXml.h"
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <locale>

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace Orx {

namespace {

const char* const DevicePropertyFileName = "device_properties.xml";
const char* const EnvironmentRootPath = "Properties.Orlix";
// Lies beside EnvironmentRootPath, not below it, so the list is still in the document after the
// environment has taken its subtree out.
const char* const PluginListPath = "Properties.Core.PluginList";
const char* const PluginConfigurationPath = "Plugin.Orlix";

log4cplus::Logger cApiLogger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("CApiLogger"));
}

void readXml(const fs::path& file, pt::ptree& tree)
{
    readConfigurationXml(file.string(), tree, pt::xml_parser::no_comments);
}

} // namespace

// Holds no data: both methods work on the environment singleton and on what they are passed.
class BremaEnvironmentConfiguratorPrivate
{
public:
    void parseDevicePropertyFile(const fs::path& file, pt::ptree& tree);
    void parsePluginProperties(const fs::path& folder, const std::string& name);
};

void BremaEnvironmentConfiguratorPrivate::parseDevicePropertyFile(const fs::path& file,
                                                                  pt::ptree& tree)
{
    Zub::Env::initEnvironmentVars();
    // As initializeFromFile; the environment hands back the rest of the
    // document, which holds the plug-in list, so the file is parsed once.
    CEnvironment::getInstance()->d->initializeFromFile(file.string(), EnvironmentRootPath, tree);
    // Written after the call, so the trace appears only when the environment has been initialised
    // without an exception.
    LOG4CPLUS_TRACE(cApiLogger(), "Reading device properties from " << file.string());
}

// Turns one list entry into a file and adds its configuration: "motor" opens motor.xml in folder.
// The name is checked before the path is built, so "../motor" throws without touching the disk.
void BremaEnvironmentConfiguratorPrivate::parsePluginProperties(const fs::path& folder,
                                                                const std::string& name)
{
    if (!isPlainFileName(name)) {
        throwConfigurationError("Plugin property file name " + name + " is not a plain file name.");
    }
    const fs::path file = folder / (name + ".xml");
    LOG4CPLUS_TRACE(cApiLogger(), "Reading plugin properties from " << file.string());
    if (!fs::exists(file)) {
        throwConfigurationError("Plugin property file " + file.string() + " does not exist.");
    }
    pt::ptree tree;
    readXml(file, tree);
    // A file without this subtree is accepted and adds nothing. The optional refers into tree, so
    // tree has to outlive its use.
    if (auto configuration = tree.get_child_optional(PluginConfigurationPath)) {
        CEnvironment::getInstance()->addConfiguration(*configuration);
    }
}

CBremaEnvironmentConfigurator::CBremaEnvironmentConfigurator()
    : d(std::make_unique<BremaEnvironmentConfiguratorPrivate>())
{
}

CBremaEnvironmentConfigurator::CBremaEnvironmentConfigurator(const CBremaEnvironmentConfigurator&)
    : d(std::make_unique<BremaEnvironmentConfiguratorPrivate>())
{
}

// Both sides already own a private part without data, so nothing is taken over and self-assignment
// needs no check.
CBremaEnvironmentConfigurator&
CBremaEnvironmentConfigurator::operator=(const CBremaEnvironmentConfigurator&)
{
    return *this;
}

// Defined here because unique_ptr needs the complete private class to delete it, and the header
// only declares that class.
CBremaEnvironmentConfigurator::~CBremaEnvironmentConfigurator() = default;

void CBremaEnvironmentConfigurator::configureEnvironment(const std::string& configurationPath)
{
    const fs::path folder(configurationPath);
    // Also false for a path that does not exist, so a missing folder and a plain file end in the
    // same exception.
    if (!fs::is_directory(folder)) {
        throwConfigurationError("Configuration path path " + configurationPath +
                                " is not a directory.");
    }
    const fs::path file = folder / DevicePropertyFileName;
    if (!fs::exists(file)) {
        throwConfigurationError("Device property file " + file.string() + " does not exist.");
    }

    pt::ptree deviceProperties;
    d->parseDevicePropertyFile(file, deviceProperties);

    // Throws the property tree's path error when the list is missing, at a point where the
    // environment is already initialised. An empty list is fine and adds no plug-ins.
    const pt::ptree& pluginList = deviceProperties.get_child(PluginListPath);
    for (const auto& entry : pluginList) {
        // The key the XML reader gives a comment, whose text is not a file name. Other keys are
        // not looked at; only the element's text counts.
        if (entry.first != "<xmlcomment>") {
            d->parsePluginProperties(folder, entry.second.data());
        }
    }
}

} // namespace Orx
