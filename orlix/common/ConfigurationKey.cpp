/*
 * Reads numbers from a property tree or from text and refuses whatever does not parse or lies
 * outside the inclusive limits. The readInteger and readNumber overloads find the node and leave
 * parsing and range check to integerOf and numberOf. Every refusal goes through refuseValue, which
 * throws, so a value that is returned has passed its check, except for a fallback, which is
 * returned unchecked.
 */
#include "orlix/common/ConfigurationKey.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/common/WholeNumber.h"

#include <boost/property_tree/exceptions.hpp>

#include <cmath>
#include <limits>
#include <sstream>

namespace Orx {
namespace ConfigurationKey {

namespace pt = boost::property_tree;

namespace {

std::string numberText(double value)
{
    std::ostringstream text;
    // Default stream precision keeps six significant digits, so a limit of 1234567 reads
    // 1.23457e+06 in the message; the comparison itself uses the full value.
    text << value;
    return text.str();
}

std::string numberRangeText(double minimum, double maximum)
{
    // The lowest or highest finite double as a limit means that side is unbounded, and the message
    // leaves it out.
    const bool openBelow = minimum <= -std::numeric_limits<double>::max();
    const bool openAbove = maximum >= std::numeric_limits<double>::max();
    if (openBelow && openAbove)
        return "a number";
    if (openAbove)
        return "a number of at least " + numberText(minimum);
    if (openBelow)
        return "a number of at most " + numberText(maximum);
    return "a number from " + numberText(minimum) + " to " + numberText(maximum);
}

long long integerOf(const pt::ptree& node, const std::string& key, long long minimum, long long maximum)
{
    const boost::optional<long long> value = node.get_value_optional<long long>();
    // The empty case is tested first, and refuseValue does not return, so the value is
    // dereferenced only when there is one.
    if (!value || *value < minimum || *value > maximum)
        refuseValue(key, node.data(), integerRangeText(minimum, maximum));
    return *value;
}

double numberOf(const pt::ptree& node, const std::string& key, double minimum, double maximum)
{
    const boost::optional<double> value = node.get_value_optional<double>();
    // Written so that NaN fails as well.
    if (!value || !(*value >= minimum && *value <= maximum))
        refuseValue(key, node.data(), numberRangeText(minimum, maximum));
    return *value;
}

} // namespace

long long readInteger(const pt::ptree& entry, const std::string& key, long long minimum, long long maximum)
{
    // A missing key makes get_child throw ptree_bad_path. Dots in the key separate levels of the
    // tree.
    return integerOf(entry.get_child(key), key, minimum, maximum);
}

long long readInteger(const pt::ptree& entry, const std::string& key, long long minimum, long long maximum,
                      long long fallback)
{
    const boost::optional<const pt::ptree&> node = entry.get_child_optional(key);
    // The fallback stands in for a missing key only; a key that is present with a bad value is
    // still refused.
    return node ? integerOf(*node, key, minimum, maximum) : fallback;
}

double readNumber(const pt::ptree& entry, const std::string& key, double minimum, double maximum)
{
    return numberOf(entry.get_child(key), key, minimum, maximum);
}

double readNumber(const pt::ptree& entry, const std::string& key, double minimum, double maximum, double fallback)
{
    const boost::optional<const pt::ptree&> node = entry.get_child_optional(key);
    return node ? numberOf(*node, key, minimum, maximum) : fallback;
}

void refuseValue(const std::string& key, const std::string& text, const std::string& expected)
{
    throw pt::ptree_bad_data("Value \"" + text + "\" of " + key + " is not " + expected, text);
}

unsigned long long readUnsigned(const std::string& key, const std::string& text, int radix,
                                unsigned long long maximum)
{
    const boost::optional<long long> value = wholeNumber(text, radix);
    // The sign is tested before the cast, since -1 would turn into the largest unsigned value and
    // pass a maximum of that size.
    if (!value || *value < 0 || static_cast<unsigned long long>(*value) > maximum) {
        std::ostringstream expected;
        // Radix 16 with a maximum of 255 gives "a hexadecimal number from 0 to FF".
        expected << (radix == 16 ? "a hexadecimal number" : "a number") << " from 0 to " << std::uppercase
                 << (radix == 16 ? std::hex : std::dec) << maximum;
        refuseValue(key, text, expected.str());
    }
    return static_cast<unsigned long long>(*value);
}

std::string integerRangeText(long long minimum, long long maximum)
{
    return "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
}

} // namespace ConfigurationKey
} // namespace Orx
