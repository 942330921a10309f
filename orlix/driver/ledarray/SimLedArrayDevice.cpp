#include "orlix/driver/ledarray/SimLedArrayDevice.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/ledarray/LedArrayAddress.h"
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

// A layout whose outputs or group tables would leave their objects is
// refused with the count at fault, as the real array's is when it reports
// one.
void checkLayoutFits(const boost::property_tree::ptree& properties, int hardwareVersion, unsigned short single,
                     unsigned short banks, unsigned short groups)
{
    const auto fault = ledArrayLayoutFault(hardwareVersion, {single, banks, groups});
    if (!fault)
        return;
    const std::string key = std::string("ChannelCount.<xmlattr>.") + fault->count;
    ConfigurationKey::refuseValue(key, properties.get<std::string>(key), fault->expected + fault->reason);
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
    checkLayoutFits(properties, hardwareVersion(), single, banks, groups);
    setChannelCounts(single, banks, groups);
    // One output per channel number of the layout.
    setNumberOfChannels(outputChannelCount());
    if (const auto read = properties.get_optional<bool>("ReadConfigFromDevice"))
        setReadConfigFromDevice(*read);
    CSimAnalogOutDevice::setProperties(properties);
    if (hardwareVersion() == 1)
        return;
    for (unsigned group = d->preloadedGroups; group < groupCount(); ++group) {
        const unsigned short index = ledArrayGroupTableIndex(static_cast<unsigned short>(group));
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
