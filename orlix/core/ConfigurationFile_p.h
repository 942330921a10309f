// Reading a configuration file, shared by the configuration readers and the
// environment, which keeps the rest of the document for its caller.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

// Reads the XML file (comments left out) into document and moves its subtree
// at rootPath into subtree; that node stays in document, empty. Throws the
// XML reader's error for a file that cannot be read or parsed, and the path
// error "No such node" when rootPath is missing.
void readConfigurationFile(const std::string& fileName, const std::string& rootPath,
                           boost::property_tree::ptree& document,
                           boost::property_tree::ptree& subtree);

// Logs and throws CConfigurationException(text).
[[noreturn]] void throwConfigurationError(const std::string& text);

// Names of files and plug-ins come from configuration files: only a plain
// file name (no folder part, no "..") is accepted, so nothing outside the
// intended folder is read or loaded.
bool isPlainFileName(const std::string& name);

} // namespace Orx
