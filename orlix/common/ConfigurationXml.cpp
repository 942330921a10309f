/*
 * Reads the configuration file twice: first as raw bytes to measure how deep its elements nest,
 * then again by name through the property tree's XML reader, which runs only if the measurement
 * did not throw.
 */
#include "orlix/common/ConfigurationXml.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTreeXml.h"
#include "orlix/common/XmlNesting.h"

#include <fstream>
#include <iterator>
#include <string>

namespace Orx {

void checkConfigurationNesting(const std::string& fileName)
{
    std::ifstream stream(fileName, std::ios::binary);
    if (!stream)
        return;
    const std::string document((std::istreambuf_iterator<char>(stream)),
                               std::istreambuf_iterator<char>());
    // A file exactly at the limit is accepted: a nesting of 100 passes, 101 throws.
    if (xmlElementNesting(document, MaximumConfigurationNesting) > MaximumConfigurationNesting)
        throwLogged<CConfigurationException>("CConfigurationException",
                                             "Configuration file " + fileName + " nests elements deeper than " +
                                                 std::to_string(MaximumConfigurationNesting) + " levels.");
}

void readConfigurationXml(const std::string& fileName, boost::property_tree::ptree& tree, int flags,
                          const std::locale& locale)
{
    // Must stay ahead of read_xml, whose recursion would already have used up the stack by the
    // time a later check ran.
    checkConfigurationNesting(fileName);
    boost::property_tree::read_xml(fileName, tree, flags, locale);
}

} // namespace Orx
