/*
 * Gives the simulated I/O code range checks that log and throw, and analog start values from the
 * configuration. Parsing writes its result only on full success, so the caller's default survives
 * unreadable text.
 */
#include "orlix/driver/sim/SimChannelCheck_p.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"

#include <boost/optional.hpp>

#include <locale>
#include <sstream>
#include <stdexcept>

namespace Orx {
namespace SimDetail {

namespace {

// Sets value only when the whole text, white space aside, is one number.
bool parseDouble(const std::string& text, double& value)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double parsed = 0.0;
    stream >> parsed;
    if (stream.fail())
        return false;
    // "2.5 " is accepted, while "2.5V" and "2,5" leave characters behind and are rejected.
    stream >> std::ws;
    if (!stream.eof())
        return false;
    value = parsed;
    return true;
}

} // namespace

void checkChannel(unsigned int channel, std::size_t count)
{
    if (channel < count)
        return;
    // The signed conversion makes an empty table report -1 as its highest channel instead of a
    // huge wrapped number; a count of 32 reports 31.
    throwOutOfRange("Channel number " + std::to_string(channel) + " out of range (max. channel "
                    + std::to_string(static_cast<long long>(count) - 1) + ").");
}

void throwOutOfRange(const std::string& message)
{
    throwLogged<std::out_of_range>("std::out_of_range", message);
}

double configuredAnalogInput(const boost::property_tree::ptree& tree, unsigned int channel)
{
    double value = 0.0;
    const boost::optional<std::string> text =
        tree.get_optional<std::string>("AnalogInValues.Channel" + std::to_string(channel));
    if (text)
        parseDouble(*text, value);
    return value;
}

} // namespace SimDetail
} // namespace Orx
