#include "orlix/driver/canopen/Bus/PreconfiguredObjDicEntry.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/device/RemoteDevice.h"
#include "zub/Thread.h"

#include <log4cplus/loggingmacros.h>

#include <sstream>
#include <stdexcept>
#include <vector>

namespace Orx {

namespace pt = boost::property_tree;

namespace {

template <class T> const char* typeNameOf();
template <> const char* typeNameOf<unsigned short>() { return "unsigned short"; }
template <> const char* typeNameOf<int>() { return "int"; }
template <> const char* typeNameOf<unsigned int>() { return "unsigned int"; }

std::string entryName(const Zub::CRemoteObjDicEntry& entry)
{
    std::ostringstream text;
    text << std::hex << std::uppercase << entry.index() << "h sub " << std::dec << unsigned(entry.subIndex());
    return text.str();
}

} // namespace

template <class T>
T from_string(const std::string& text, std::ios_base& (*base)(std::ios_base&))
{
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x')
        base = std::hex;
    std::istringstream stream(text);
    T value = T();
    stream >> base >> value;
    if (stream.fail() || stream.bad())
        throwLogged<std::runtime_error>("std::runtime_error", "Cannot convert string " + text + " into type " +
                                                                  typeNameOf<T>());
    return value;
}

template ORLIX_CANOPEN_EXPORT unsigned short from_string<unsigned short>(const std::string&,
                                                                        std::ios_base& (*)(std::ios_base&));
template ORLIX_CANOPEN_EXPORT int from_string<int>(const std::string&, std::ios_base& (*)(std::ios_base&));
template ORLIX_CANOPEN_EXPORT unsigned int from_string<unsigned int>(const std::string&,
                                                                    std::ios_base& (*)(std::ios_base&));

tPreconfiguredObjDicEntry parseObjDicEntry(const pt::ptree& element)
{
    const pt::ptree& attributes = element.get_child("<xmlattr>");
    const auto index = from_string<unsigned short>(attributes.get<std::string>("Index"), std::hex);
    const int subIndex = from_string<int>(attributes.get<std::string>("SubIndex", "0"), std::hex);
    const auto size = attributes.get<unsigned short>("Size");

    tPreconfiguredObjDicEntry parsed;
    parsed.entry = Zub::CRemoteObjDicEntry(size, index, static_cast<unsigned char>(subIndex & 0xFF));
    const boost::optional<std::string> decimal = attributes.get_optional<std::string>("Value");
    const unsigned int value = decimal ? from_string<unsigned int>(*decimal, std::dec)
                                       : from_string<unsigned int>(attributes.get<std::string>("ValueHex", ""), std::hex);
    if (size != 1 && size != 2 && size != 4) {
        LOG4CPLUS_ERROR(cfgLogger(), "Data could not be set due to invalid data size. Supported sizes are 1,2 and 4. "
                                     "Actual size is "
                                         << size);
        // Undefined bytes never reach the node.
        CANopenThrow::configuration("Invalid size " + std::to_string(size) + " of preset object dictionary entry " +
                                    entryName(parsed.entry));
    }
    // Little-endian: the low bytes of the value.
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    parsed.entry.writeData(bytes, static_cast<unsigned char>(size));

    const boost::optional<int> delay = attributes.get_optional<int>("Delay_ms");
    if (delay && *delay < 0)
        CANopenThrow::configuration("Negative Delay_ms " + std::to_string(*delay) +
                                    " of preset object dictionary entry " + entryName(parsed.entry));
    parsed.delay = delay ? *delay : 0;
    return parsed;
}

void ICANopenDeviceInterface::writePreconfiguredObjDictEntries()
{
    IDeviceInterface* device = deviceInterface();
    if (device == nullptr)
        return;
    const boost::optional<const pt::ptree&> entries = device->properties().get_child_optional("ObjDictEntries");
    if (!entries)
        return;
    // A configuration error anywhere stops before the first write.
    std::vector<tPreconfiguredObjDicEntry> parsed;
    for (const auto& child : *entries)
        if (child.first == "ObjDictEntry")
            parsed.push_back(parseObjDicEntry(child.second));

    Zub::CRemoteDevice* node = requireNode();
    for (tPreconfiguredObjDicEntry& entry : parsed) {
        // The index as configured: entries of further logical devices name
        // the node's real objects.
        const int result = node->writeObjDicEntry(entry.entry, true);
        if (result < 0)
            CANopenThrow::sdoTransfer(result, node->getNodeId(), entry.entry.index(), entry.entry.subIndex());
        if (entry.delay != 0)
            Zub::CThread::sleep(static_cast<unsigned int>(entry.delay));
    }
}

} // namespace Orx
