// Reading and writing configuration trees as XML, compiled once, in this
// library: a source that includes this header instead of
// <boost/property_tree/xml_parser.hpp> calls the parser and writer there.
#pragma once

#include "orlix/common/PropertyTree.h"

#include <boost/property_tree/xml_parser.hpp>

namespace boost {
namespace property_tree {
namespace xml_parser {

extern template void read_xml<ptree>(std::istream&, ptree&, int);
extern template void read_xml<ptree>(const std::string&, ptree&, int, const std::locale&);
extern template void write_xml<ptree>(
    std::ostream&, const ptree&, const xml_writer_settings<std::string>&);
extern template void write_xml<ptree>(
    const std::string&, const ptree&, const std::locale&, const xml_writer_settings<std::string>&);

} // namespace xml_parser
} // namespace property_tree
} // namespace boost
