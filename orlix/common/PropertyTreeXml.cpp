/*
 * Provides the compiled stream and file-name forms of Boost's XML reader and writer for ptree,
 * which the header's extern template declarations expect to find at link time.
 */
#include "orlix/common/PropertyTreeXml.h"

namespace boost {
namespace property_tree {
namespace xml_parser {

template void read_xml<ptree>(std::istream&, ptree&, int);
template void read_xml<ptree>(const std::string&, ptree&, int, const std::locale&);
template void write_xml<ptree>(std::ostream&, const ptree&, const xml_writer_settings<std::string>&);
template void write_xml<ptree>(
    const std::string&, const ptree&, const std::locale&, const xml_writer_settings<std::string>&);

} // namespace xml_parser
} // namespace property_tree
} // namespace boost
