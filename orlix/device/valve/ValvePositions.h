// Pieces every concrete valve shares: the range check of a position, the
// position toggle goes to, the table of named positions, and the reading of
// the small unsigned numbers of valve configurations.
#pragma once

#include "orlix/device/orlix_device_export.h"
#include "orlix/device/valve/IValve.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <array>
#include <string>

namespace Orx {

// Throws COutOfRangeException [0 - count] "Valve position index out of
// range." (logged first) unless 0 <= position < count.
ORLIX_DEVICE_EXPORT void throwIfValvePositionOutOfRange(int position, int count);

// The position after actual, taken as an unsigned 8-bit value: 0 once it
// reaches count, so an unknown (-2) or missing (-1) position goes to 0.
ORLIX_DEVICE_EXPORT int nextValvePosition(int actual, int count);

// The positions of the valve roles "In", "Out", "Res", "App", "Closed" and
// "Open", starting as IValve::namedPositionIndex answers.
class ORLIX_DEVICE_EXPORT CNamedValvePositions
{
public:
    CNamedValvePositions();

    // -1 for a role outside the table.
    int index(eNamedValvePosition role) const;
    // A role outside the table throws std::out_of_range (logged first).
    void setIndex(eNamedValvePosition role, int position);

    // The optional integer attributes "In", "Out", "Res", "App", "Open" and
    // "Closed" of the element's attributes; a missing one keeps its entry.
    void readAttributes(const boost::property_tree::ptree& attributes);

private:
    std::array<int, 6> m_positions;
};

// A required decimal number from 0 to maximum. A missing key throws the
// property tree's bad-path error, any other text its bad-data error.
ORLIX_DEVICE_EXPORT unsigned long readUnsignedKey(const boost::property_tree::ptree& tree,
                                                  const std::string& path, unsigned long maximum);

} // namespace Orx
