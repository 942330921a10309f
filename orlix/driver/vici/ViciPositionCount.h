// "NumberOfPositions" of a selector valve entry: a valve needs at least one
// position, or toggling it would divide by zero, and the line protocol
// numbers positions 1 to 99.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {
namespace Vici {

constexpr int MaximumPositionCount = 99;

// The count; a missing or non-integer key throws the property tree's error,
// a count below 1 CConfigurationException naming the key, one above 99 the
// property tree's data error naming the key and the text.
int positionCountOf(const boost::property_tree::ptree& properties);

} // namespace Vici
} // namespace Orx
