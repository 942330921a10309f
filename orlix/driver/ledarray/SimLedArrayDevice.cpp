#include "orlix/driver/ledarray/SimLedArrayDevice.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/ledarray/LedArrayGroupTable_p.h"
#include "orlix/driver/ledarray/LedArrayThrow_p.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <string>
#include <utility>

namespace Orx {

namespace {

// Profile 401 with digital inputs, analog inputs and analog outputs.
constexpr std::uint32_t SimulatedDeviceType = 0x0191u | (1u << 16) | (1u << 18) | (1u << 19);

std::uint32_t objectKey(unsigned short index, unsigned char subIndex)
{
    return std::uint32_t(index) << 16 | subIndex;
}

// The group tables lie at 2201h + group: a group above this one would wrap
// past FFFFh into the low objects of the dictionary.
constexpr long long MaxGroup = 0xFFFF - LedArray::GroupTableBase;

// The outputs are numbered in 16 bits, LED channels, banks and groups one
// after the other and the global channel last: a layout with more than
// 65535 outputs would wrap to a few. The first count that does not fit
// beside those before it, or past its own limit, is refused with the
// tighter of the two.
void checkLayoutFits(const boost::property_tree::ptree& properties, unsigned short single, unsigned short banks,
                     unsigned short groups)
{
    struct SCount
    {
        const char* key;
        unsigned short value;
        long long own; // the count's own limit
        const char* ownReason;
    };
    const SCount counts[] = {
        {"Single", single, 0xFFFF, ""},
        {"Bank", banks, 0xFFFF, ""},
        {"Group", groups, MaxGroup, " (the group tables 2201h + group must not pass object FFFFh)"}};
    const char* const layoutReason = " (the outputs Single + Bank + Group + 1 must not exceed 65535)";
    long long left = 0xFFFF - 1; // the global channel's number
    for (const SCount& count : counts) {
        const bool ownLimit = count.own < left;
        const long long maximum = ownLimit ? count.own : left;
        if (count.value > maximum) {
            const std::string key = std::string("ChannelCount.<xmlattr>.") + count.key;
            ConfigurationKey::refuseValue(key, properties.get<std::string>(key),
                                          ConfigurationKey::integerRangeText(0, maximum) +
                                              (ownLimit ? count.ownReason : layoutReason));
        }
        left -= count.value;
    }
}

} // namespace

class CSimLedArrayDevicePrivate
{
public:
    // Group tables already preloaded: the environment configures a device
    // twice (its factory, then itself), and the second time must not empty
    // tables written in between.
    unsigned preloadedGroups = 0;
};

CSimLedArrayDevice::CSimLedArrayDevice(const std::string& name)
    : CSimAnalogOutDevice(name), ILedArrayInterface(name), d(std::make_unique<CSimLedArrayDevicePrivate>())
{
    setChannelCounts(12, 1, 0);
    setNumberOfChannels(outputChannelCount());
}

CSimLedArrayDevice::~CSimLedArrayDevice() = default;

void CSimLedArrayDevice::setProperties(const boost::property_tree::ptree& properties)
{
    readHardwareVersion(properties);
    LOG4CPLUS_INFO(deviceLogger(), "LED array " << getName() << " HardwareVersion: " << hardwareVersion());
    // 16-bit counts: -1 would otherwise become 65535 channels.
    const auto count = [&](const char* key) {
        return static_cast<unsigned short>(ConfigurationKey::readInteger(properties, key, 0, 65535));
    };
    const unsigned short single = count("ChannelCount.<xmlattr>.Single");
    const unsigned short banks = count("ChannelCount.<xmlattr>.Bank");
    const unsigned short groups = count("ChannelCount.<xmlattr>.Group");
    checkLayoutFits(properties, single, banks, groups);
    setChannelCounts(single, banks, groups);
    // One output per channel number of the layout.
    setNumberOfChannels(outputChannelCount());
    if (const auto read = properties.get_optional<bool>("ReadConfigFromDevice"))
        setReadConfigFromDevice(*read);
    CSimAnalogOutDevice::setProperties(properties);
    if (hardwareVersion() == 1)
        return;
    for (unsigned group = d->preloadedGroups; group < groupCount(); ++group) {
        const auto index = static_cast<unsigned short>(LedArray::GroupTableBase + group);
        const std::uint8_t lastSub = LedArray::GroupTableLastSub;
        addObjDicEntry(&lastSub, 1, objectKey(index, 0));
        const std::uint32_t empty = 0;
        for (unsigned sub = 1; sub <= LedArray::GroupTableLastSub; ++sub)
            addObjDicEntry(&empty, 4, objectKey(index, static_cast<unsigned char>(sub)));
        d->preloadedGroups = group + 1;
    }
}

void CSimLedArrayDevice::connectToDevice()
{
    CSimAnalogOutDevice::connectToDevice();
    writeObject2003(0);
    setDeviceType((deviceType() & ~0xFFFFu) | SimulatedDeviceType);
    if (readConfigFromDevice() && hardwareVersion() != 1)
        createIoChannels();
}

void CSimLedArrayDevice::writeOutput(unsigned int channel, double value)
{
    const unsigned short count = getNoOfChannels();
    if (channel >= count)
        LedArray::throwOutOfRange(0.0, double(channel), double(count), "LED array channel out of range.");
    storeOutput(channel, value);
    if (channel >= singleChannelCount())
        handleMultiChannelChange(static_cast<unsigned short>(channel), static_cast<unsigned int>(std::trunc(value)));
}

} // namespace Orx
