// "NumberOfPositions" of a selector valve entry: a valve needs at least one
// position, or toggling it would divide by zero.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {
namespace Vici {

// The count; a missing or non-integer key throws the property tree's error,
// a count below 1 CConfigurationException naming the key.
int positionCountOf(const boost::property_tree::ptree& properties);

} // namespace Vici
} // namespace Orx
