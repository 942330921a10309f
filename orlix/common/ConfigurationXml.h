// Reading a configuration file's XML into a property tree. The XML reader
// recurses once per level of nested elements, so a file nested deep enough
// overflows the stack of the thread that reads it; the nesting is counted in
// one flat pass first, and a file deeper than any real configuration is
// refused.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <locale>
#include <string>

namespace Orx {

// Far above any real configuration, far below what a small thread stack takes.
constexpr int MaximumConfigurationNesting = 100;

// Throws CConfigurationException "Configuration file <file> nests elements
// deeper than 100 levels." when an element of the file stands deeper than
// MaximumConfigurationNesting. A file that cannot be opened passes: reading
// it reports that.
ORLIX_COMMON_EXPORT void checkConfigurationNesting(const std::string& fileName);

// The nesting check, then the property tree's XML reader with the flags and
// the locale given; the reader's own errors pass through.
ORLIX_COMMON_EXPORT void readConfigurationXml(const std::string& fileName, boost::property_tree::ptree& tree,
                                              int flags, const std::locale& locale = std::locale());

} // namespace Orx
