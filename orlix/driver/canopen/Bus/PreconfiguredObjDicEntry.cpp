/*
 * Turns the "ObjDictEntries" of a device element into object dictionary writes on the device's
 * node. Both entry points run each element through parseObjDicEntry: the check keeps nothing,
 * while the write collects all parsed entries first and then sends them in their configured order.
 * Sharing one parser means that an element refused by the check is refused by the write for the
 * same reason. from_string is a separate reader on top of wholeNumber, which the parser itself
 * does not call.
 */
#include "orlix/driver/canopen/Bus/PreconfiguredObjDicEntry.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/WholeNumber.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/device/RemoteDevice.h"
#include "zub/Thread.h"

#include <boost/optional.hpp>
#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Orx {

namespace pt = boost::property_tree;

namespace {

// Has no general definition, so from_string builds only for the types specialised below. Another
// type needs its name here as well as an instantiation further down.
template <class T> const char* typeNameOf();
template <> const char* typeNameOf<unsigned short>() { return "unsigned short"; }
template <> const char* typeNameOf<int>() { return "int"; }
template <> const char* typeNameOf<unsigned int>() { return "unsigned int"; }

// Index 6040h with subindex 10 gives "6040h sub 10": the index is hexadecimal, the subindex
// decimal. Without the cast to unsigned the stream would print the subindex as a character.
std::string entryName(const Zub::CRemoteObjDicEntry& entry)
{
    std::ostringstream text;
    text << std::hex << std::uppercase << entry.index() << "h sub " << std::dec << unsigned(entry.subIndex());
    return text.str();
}

// The radix a stream manipulator sets. Its address says nothing: a caller
// in another module may pass another copy of std::hex.
int radixOf(std::ios_base& (*base)(std::ios_base&))
{
    // A new stream starts out decimal, so a manipulator that leaves the base alone ends in the
    // default branch with 10.
    std::istringstream probe;
    base(probe);
    switch (probe.flags() & std::ios_base::basefield) {
    case std::ios_base::hex:
        return 16;
    case std::ios_base::oct:
        return 8;
    default:
        return 10;
    }
}

} // namespace

template <class T>
T from_string(const std::string& text, std::ios_base& (*base)(std::ios_base&))
{
    int radix = radixOf(base);
    const boost::optional<long long> value = wholeNumber(text, radix);
    // The comparison is made in long long, which holds the limits of all three types. For unsigned
    // short, 65536 is refused here; the cast below alone would have made it 0. In the same way -1
    // is refused for unsigned int and does not become its largest value.
    if (!value || *value < static_cast<long long>(std::numeric_limits<T>::min()) ||
        *value > static_cast<long long>(std::numeric_limits<T>::max()))
        throwLogged<std::runtime_error>("std::runtime_error", "Cannot convert string " + text + " into type " +
                                                                  typeNameOf<T>());
    return static_cast<T>(*value);
}

// The template body is visible in this file only, so callers elsewhere link against these three
// instantiations.
template ORLIX_CANOPEN_EXPORT unsigned short from_string<unsigned short>(const std::string&,
                                                                        std::ios_base& (*)(std::ios_base&));
template ORLIX_CANOPEN_EXPORT int from_string<int>(const std::string&, std::ios_base& (*)(std::ios_base&));
template ORLIX_CANOPEN_EXPORT unsigned int from_string<unsigned int>(const std::string&,
                                                                    std::ios_base& (*)(std::ios_base&));

// The order of reading matters: the index comes first because the later keys carry it, and the
// size comes before the value because it sets the value's limit. With Index "2000", Size 2 and
// Value "1000", the keys start with "ObjDictEntry 2000h ", the limit is 65535 and the bytes stored
// are E8 03.
tPreconfiguredObjDicEntry parseObjDicEntry(const pt::ptree& element)
{
    const pt::ptree& attributes = element.get_child("<xmlattr>");
    // Each number kept to what its attribute takes: cut, it would be another
    // object or another value. The key names the attribute and, once known,
    // the entry's object.
    const auto index = static_cast<unsigned short>(
        ConfigurationKey::readUnsigned("ObjDictEntry Index", attributes.get<std::string>("Index"), 16, 0xFFFF));
    std::ostringstream object;
    object << "ObjDictEntry " << std::hex << std::uppercase << index << "h ";
    const auto key = [&](const char* attribute) { return object.str() + attribute; };
    const auto subIndex = static_cast<unsigned char>(
        ConfigurationKey::readUnsigned(key("SubIndex"), attributes.get<std::string>("SubIndex", "0"), 16, 0xFF));
    // Read by the property tree itself, so a text that does not convert throws its data error
    // without the object's name that the other keys carry.
    const auto size = attributes.get<unsigned short>("Size");

    tPreconfiguredObjDicEntry parsed;
    // Made before the size is checked, because the refusal below takes the index and subindex for
    // its message from this entry.
    parsed.entry = Zub::CRemoteObjDicEntry(size, index, subIndex);
    if (size != 1 && size != 2 && size != 4) {
        LOG4CPLUS_ERROR(cfgLogger(), "Data could not be set due to invalid data size. Supported sizes are 1,2 and 4. "
                                     "Actual size is "
                                         << size);
        // Undefined bytes never reach the node.
        CANopenThrow::configuration("Invalid size " + std::to_string(size) + " of preset object dictionary entry " +
                                    entryName(parsed.entry));
    }
    // The value must fit its bytes: cut, it would be another value.
    const unsigned long long largest = size == 4 ? 0xFFFFFFFFull : (1ull << (8 * size)) - 1;
    // "Value" wins when both attributes are present; "ValueHex" is then not even read. The limit
    // follows from the size: 255 for one byte, 65535 for two, so a Value of 70000 with Size 2 is
    // refused.
    const boost::optional<std::string> decimal = attributes.get_optional<std::string>("Value");
    const auto value = static_cast<std::uint32_t>(
        decimal ? ConfigurationKey::readUnsigned(key("Value"), *decimal, 10, largest)
                : ConfigurationKey::readUnsigned(key("ValueHex"), attributes.get<std::string>("ValueHex", ""), 16,
                                                 largest));
    // Little-endian: the low bytes of the value.
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    // Fills the local entry only; nothing goes to the node yet. The limit above ensures that the
    // bytes left out are zero.
    parsed.entry.writeData(bytes, static_cast<unsigned char>(size));

    // Present, the pause must be a whole number of ms that fits an int.
    if (const boost::optional<const pt::ptree&> delay = attributes.get_child_optional("Delay_ms")) {
        // Read as long long so that a number too large for int still converts and is caught by the
        // range check: 3000000000 is above 2147483647 and is refused. Without the attribute the
        // delay keeps its default of 0.
        const boost::optional<long long> ms = delay->get_value_optional<long long>();
        if (!ms || *ms < 0 || *ms > std::numeric_limits<int>::max())
            ConfigurationKey::refuseValue(key("Delay_ms"), delay->data(),
                                          ConfigurationKey::integerRangeText(0, std::numeric_limits<int>::max()));
        parsed.delay = static_cast<int>(*ms);
    }
    return parsed;
}

void checkPreconfiguredObjDictEntries(const pt::ptree& deviceElement)
{
    const boost::optional<const pt::ptree&> entries = deviceElement.get_child_optional("ObjDictEntries");
    if (!entries)
        return;
    // Children of other names are skipped. The first element that does not parse ends the loop
    // with its exception, so later ones are not looked at.
    for (const auto& child : *entries)
        if (child.first == "ObjDictEntry")
            parseObjDicEntry(child.second);
}

// Blocks the calling thread for all transfers and pauses. A device without "ObjDictEntries"
// returns before a node is asked for, so it needs none here.
void ICANopenDeviceInterface::writePreconfiguredObjDictEntries()
{
    IDeviceInterface* device = deviceInterface();
    if (device == nullptr)
        return;
    const boost::optional<const pt::ptree&> entries = device->properties().get_child_optional("ObjDictEntries");
    if (!entries)
        return;
    // Checked when the configuration was read; a configuration error
    // anywhere would still stop before the first write.
    std::vector<tPreconfiguredObjDicEntry> parsed;
    // The whole list is parsed before requireNode, so an error in the last element still leaves
    // the node without a single write.
    for (const auto& child : *entries)
        if (child.first == "ObjDictEntry")
            parsed.push_back(parseObjDicEntry(child.second));

    Zub::CRemoteDevice* node = requireNode();
    for (tPreconfiguredObjDicEntry& entry : parsed) {
        // The index as configured: entries of further logical devices name
        // the node's real objects.
        const int result = node->writeObjDicEntry(entry.entry, true);
        // Only a negative result counts as a failed transfer; zero and positive ones go on.
        // Entries written before the failure are not taken back.
        if (result < 0)
            CANopenThrow::sdoTransfer(result, node->getNodeId(), entry.entry.index(), entry.entry.subIndex());
        // The pause falls between this write and the next one, and also follows the last entry if
        // that has a delay.
        if (entry.delay != 0)
            Zub::CThread::sleep(static_cast<unsigned int>(entry.delay));
    }
}

} // namespace Orx
