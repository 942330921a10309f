// Common ground of every suite that configures an environment: each test starts and ends with a
// fresh environment and an empty call journal, and writes its configuration
// documents with these helpers.
#pragma once

#include "orlix/core/Environment.h"
#include "tests/support/FakeCoreObjects.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/common/PropertyTreeXml.h"
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace OrxTest {

// A device_properties.xml document. pluginList is the content of
// Properties.Core.PluginList; without it the element is left out.
inline std::string devicePropertiesXml(const std::string& orlixBody,
                                       const std::optional<std::string>& pluginList = "",
                                       const std::string& environment = "<Environment/>")
{
    std::string xml = "<?xml version=\"1.0\"?>\n<Properties>\n  <Orlix>\n    " + environment +
                      "\n    " + orlixBody + "\n  </Orlix>\n";
    if (pluginList) {
        xml += "  <Core><PluginList>" + *pluginList + "</PluginList></Core>\n";
    }
    return xml + "</Properties>\n";
}

// A plug-in configuration file with the subtree Plugin.Orlix.
inline std::string pluginXml(const std::string& orlixBody)
{
    return "<?xml version=\"1.0\"?>\n<Plugin>\n  <Orlix>\n    " + orlixBody +
           "\n  </Orlix>\n</Plugin>\n";
}

// Parses XML text as the environment reads its files (comments left out).
inline boost::property_tree::ptree parseXml(const std::string& text)
{
    std::istringstream stream(text);
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(stream, tree, boost::property_tree::xml_parser::no_comments);
    return tree;
}

// An environment subtree (what Properties.Orlix holds) from its XML body.
inline boost::property_tree::ptree orlixTree(const std::string& body,
                                             const std::string& environment = "<Environment/>")
{
    return parseXml("<Orlix>" + environment + body + "</Orlix>").get_child("Orlix");
}

// What an exception of type E thrown by action says, or "" when action
// returns normally.
template <class E, class F> std::string messageOf(F&& action)
{
    try {
        action();
    } catch (const E& e) {
        return e.what();
    }
    return std::string();
}

class CEnvironmentTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Orx::CEnvironment::getInstance()->shutdown();
        CCallJournal::instance().clear();
    }

    void TearDown() override
    {
        Orx::CEnvironment::getInstance()->shutdown();
        CCallJournal::instance().clear();
    }

    static Orx::CEnvironment* environment() { return Orx::CEnvironment::getInstance(); }

    static std::vector<std::string> journal(const std::string& prefix = "")
    {
        return CCallJournal::instance().entriesStartingWith(prefix);
    }
};

} // namespace OrxTest
