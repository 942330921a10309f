// Turns one configuration tree into buses, devices and I/O channels: walks
// "BusList", "DeviceList" and "ChannelList" in that order, builds each entry
// through the factory its "Type" names and enters the object into the
// environment's registry. Buses come first because device factories look
// their bus up by name; devices before channels for the same reason.
#pragma once

#include "orlix/common/PropertyTree.h"
#include "orlix/core/orlix_core_export.h"

#include <string>

namespace Orx {

class ORLIX_CORE_EXPORT CBoostPropertyConfigurator
{
public:
    // Reads the XML file (comments left out) and keeps the subtree at rootPath.
    CBoostPropertyConfigurator(const std::string& fileName, const std::string& rootPath);
    // Keeps a copy of the whole tree.
    explicit CBoostPropertyConfigurator(boost::property_tree::ptree& tree);
    CBoostPropertyConfigurator(const CBoostPropertyConfigurator& other);
    CBoostPropertyConfigurator& operator=(const CBoostPropertyConfigurator& other);
    virtual ~CBoostPropertyConfigurator();

    // Buses, then devices, then I/O channels. The first failure ends it;
    // what was registered before stays registered.
    virtual void configure();

    boost::property_tree::ptree& parsedPropertyTree() { return m_parsedPropertyTree; }
    const boost::property_tree::ptree& parsedPropertyTree() const { return m_parsedPropertyTree; }

protected:
    void configuresBusses();
    void configureDevices();
    void configureIoChannels();

private:
    using EntryParser =
        void (CBoostPropertyConfigurator::*)(boost::property_tree::ptree::const_iterator&);

    // Hands every entry of the list listName, in document order, to parseEntry.
    void configureList(const char* listName, EntryParser parseEntry);
    void parseBusConfiguration(boost::property_tree::ptree::const_iterator& entry);
    void parseDeviceConfiguration(boost::property_tree::ptree::const_iterator& entry);
    void parseChannelConfiguration(boost::property_tree::ptree::const_iterator& entry);

    boost::property_tree::ptree m_parsedPropertyTree;
};

} // namespace Orx
