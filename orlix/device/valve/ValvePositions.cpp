/*
 * Supplies concrete valves with position checks, the step to the next position, a table from role
 * to position and strict reading of unsigned numbers. The table starts with defaults, which
 * readAttributes or setIndex then replace one by one.
 */
#include "orlix/device/valve/ValvePositions.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace Orx {

void throwIfValvePositionOutOfRange(int position, int count)
{
    if (position < 0 || position >= count)
        throwLoggedRange<COutOfRangeException>("COutOfRangeException", 0, position, count,
                                               "Valve position index out of range.");
}

int nextValvePosition(int actual, int count)
{
    // With 4 positions, 2 goes to 3 and 3 to 0. From -2 the sum is -1, which becomes 255 and wraps
    // to 0 as long as count is at most 255.
    const int next = static_cast<unsigned char>(actual + 1);
    return next < count ? next : 0;
}

namespace {

// Indexed by the enum value, so the order has to follow eNamedValvePosition, as it does in
// m_positions.
const char* const kRoleKeys[] = {"In", "Out", "Res", "App", "Closed", "Open"};

bool isRole(eNamedValvePosition role)
{
    return role >= VALVE_IN && role <= VALVE_OPEN;
}

} // namespace

CNamedValvePositions::CNamedValvePositions() : m_positions{{1, 0, 1, 0, -1, -1}} {}

int CNamedValvePositions::index(eNamedValvePosition role) const
{
    return isRole(role) ? m_positions[role] : -1;
}

void CNamedValvePositions::setIndex(eNamedValvePosition role, int position)
{
    if (!isRole(role))
        throwLogged<std::out_of_range>("std::out_of_range",
                                       "Named valve position " + std::to_string(role) +
                                           " does not exist.");
    m_positions[role] = position;
}

void CNamedValvePositions::readAttributes(const boost::property_tree::ptree& attributes)
{
    for (int role = VALVE_IN; role <= VALVE_OPEN; ++role) {
        // A present entry that is not an integer throws, and roles read before it keep their new
        // values.
        if (const auto node = attributes.get_child_optional(kRoleKeys[role]))
            m_positions[role] = node->get_value<int>();
    }
}

unsigned long readUnsignedKey(const boost::property_tree::ptree& tree, const std::string& path,
                              unsigned long maximum)
{
    const std::string text = tree.get<std::string>(path);
    // Decimal digits only, blanks around them allowed; no sign.
    std::size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    const char* begin = text.c_str() + first;
    char* end = nullptr;
    errno = 0;
    // strtoull would accept a sign and turn "-1" into a huge number, so the first character must
    // be a digit. Otherwise end stays null, which marks the text invalid below.
    const unsigned long long value =
        std::isdigit(static_cast<unsigned char>(*begin)) ? std::strtoull(begin, &end, 10) : 0;
    // With a maximum of 255, " 12 " gives 12, while "12a", "300" and blank text are refused.
    bool valid = end != nullptr && end != begin && errno != ERANGE && value <= maximum;
    for (const char* rest = end; valid && *rest != '\0'; ++rest)
        valid = std::isspace(static_cast<unsigned char>(*rest)) != 0;
    if (!valid)
        throw boost::property_tree::ptree_bad_data("Value \"" + text + "\" of " + path +
                                                       " is not a number from 0 to " +
                                                       std::to_string(maximum),
                                                   text);
    return static_cast<unsigned long>(value);
}

} // namespace Orx
