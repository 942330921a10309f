/*
 * Turns the counts of LED channels, banks and groups into one row of output numbers and uses that
 * numbering for creating channel objects, refreshing their caches and checking group entries.
 * Version, device type and counts are set first, since createIoChannels reads them once to decide
 * which objects exist and how they are scaled. Later, a write to a bank or the global channel
 * comes back through handleMultiChannelChange, which updates the cached values of the covered
 * outputs. Group tables and the remaining settings go straight to the object dictionary, which the
 * array reaches by casting itself to its sibling interfaces.
 */
#include "orlix/driver/ledarray/ILedArrayInterface.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/Point.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/driver/ledarray/LedArrayAddress.h"
#include "orlix/driver/ledarray/LedArrayGroupTable_p.h"
#include "orlix/driver/ledarray/LedArrayIO.h"
#include "orlix/driver/ledarray/LedArrayThrow_p.h"

#include <boost/dynamic_bitset.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>

namespace Orx {

namespace {

constexpr double Version1MaxBrightness = 100.0;
constexpr double MaxBrightness = 32767.0;
constexpr std::uint32_t Version1MultiChannelBrightness = 0x6412;

} // namespace

class ILedArrayInterfacePrivate
{
public:
    // Set while configuring and connecting, read by client threads and the
    // polling thread.
    std::atomic<int> hardwareVersion{1};
    std::atomic<unsigned short> channels{12};
    std::atomic<unsigned short> banks{1};
    std::atomic<unsigned short> groups{0};
    // Passed on by refreshCaches only; the version-1 path of writeMultiChannelBrightness passes
    // true to updateCache instead.
    const bool notifyOnRefresh = false;
    std::shared_ptr<CLedArrayAnalogIn> analogIn;
    std::shared_ptr<CLedArrayDigitalIn> digitalIn;
    std::shared_ptr<CLedArrayDigitalOut> digitalOut;
    std::atomic<bool> readConfigFromDevice{false};
    std::atomic<std::uint32_t> deviceType{0};
    // The channel objects are made once per array: made again, their names
    // would be refused while the half-built objects displaced the first ones
    // in the I/O objects' channel tables.
    std::atomic<bool> ioChannelsCreated{false};
};

ILedArrayInterface::ILedArrayInterface(const std::string& deviceName) : d(std::make_unique<ILedArrayInterfacePrivate>())
{
    // The deriving class is not built yet, so device() and analogOutInterface() would throw if an
    // I/O object called them from its constructor. The objects may take the pointer here but have
    // to leave using those casts for later.
    d->analogIn = std::make_shared<CLedArrayAnalogIn>(this, deviceName);
    d->digitalIn = std::make_shared<CLedArrayDigitalIn>(this, deviceName);
    d->digitalOut = std::make_shared<CLedArrayDigitalOut>(this, deviceName);
}

ILedArrayInterface::~ILedArrayInterface()
{
    // The deriving part is already destroyed at this point, so the casts to its interfaces no
    // longer succeed. Pointers handed out by analogIn(), digitalIn() and digitalOut() must not be
    // used beyond the array's life.
    d->digitalOut.reset();
    d->digitalIn.reset();
    d->analogIn.reset();
}

IDeviceInterface* ILedArrayInterface::device() const
{
    // A cross cast: this class is not related to IDeviceInterface, and the cast succeeds only
    // because the complete object derives from both.
    auto* result = dynamic_cast<IDeviceInterface*>(const_cast<ILedArrayInterface*>(this));
    if (result == nullptr) {
        LedArray::throwLogged("std::runtime_error",
                              std::runtime_error("Cannot cast ILedArrayInterface interface  to a valid IDeviceInterface"));
    }
    return result;
}

IAnalogOutInterface* ILedArrayInterface::analogOutInterface() const
{
    auto* result = dynamic_cast<IAnalogOutInterface*>(const_cast<ILedArrayInterface*>(this));
    if (result == nullptr) {
        LedArray::throwLogged(
            "std::runtime_error",
            std::runtime_error("Cannot cast ILedArrayInterface interface  to a valid IAnalogOutInterface"));
    }
    return result;
}

IIoDeviceInterface* ILedArrayInterface::ioDeviceInterface()
{
    return dynamic_cast<IIoDeviceInterface*>(this);
}

IObjectDictionaryInterface* ILedArrayInterface::objectDictionary()
{
    // The dictionary methods below use the result without testing it, so a deriving class has to
    // provide this interface before any of them is called.
    return dynamic_cast<IObjectDictionaryInterface*>(this);
}

CLedArrayAnalogIn* ILedArrayInterface::analogIn() const
{
    return d->analogIn.get();
}

CLedArrayDigitalIn* ILedArrayInterface::digitalIn() const
{
    return d->digitalIn.get();
}

CLedArrayDigitalOut* ILedArrayInterface::digitalOut() const
{
    return d->digitalOut.get();
}

int ILedArrayInterface::hardwareVersion() const
{
    return d->hardwareVersion;
}

void ILedArrayInterface::setHardwareVersion(int version)
{
    d->hardwareVersion = version;
}

void ILedArrayInterface::readHardwareVersion(const boost::property_tree::ptree& properties)
{
    setHardwareVersion(static_cast<int>(ConfigurationKey::readInteger(properties, "HardwareVersion", 1, 2, hardwareVersion())));
}

double ILedArrayInterface::maxBrightness() const
{
    return hardwareVersion() == 1 ? Version1MaxBrightness : MaxBrightness;
}

void ILedArrayInterface::setChannelCounts(unsigned short channels, unsigned short banks, unsigned short groups)
{
    // Every channel number after the LED channels depends on these counts, so set them before
    // createIoChannels. With 12 channels, 2 banks and 3 groups, the banks are 12 and 13, the
    // groups 14 to 16 and the global channel 17, which makes 18 outputs.
    d->channels = channels;
    d->banks = banks;
    d->groups = groups;
}

bool ILedArrayInterface::readConfigFromDevice() const
{
    return d->readConfigFromDevice;
}

void ILedArrayInterface::setReadConfigFromDevice(bool read)
{
    d->readConfigFromDevice = read;
}

std::uint32_t ILedArrayInterface::deviceType() const
{
    return d->deviceType;
}

void ILedArrayInterface::setDeviceType(std::uint32_t type)
{
    d->deviceType = type;
}

bool ILedArrayInterface::notifyOnRefresh() const
{
    return d->notifyOnRefresh;
}

unsigned short ILedArrayInterface::singleChannelCount() const
{
    return d->channels;
}

unsigned short ILedArrayInterface::bankCount() const
{
    return d->banks;
}

unsigned short ILedArrayInterface::groupCount() const
{
    return d->groups;
}

unsigned short ILedArrayInterface::singleAndBankCount() const
{
    return static_cast<unsigned short>(singleChannelCount() + bankCount());
}

unsigned short ILedArrayInterface::globalChannel() const
{
    return static_cast<unsigned short>(singleAndBankCount() + groupCount());
}

unsigned short ILedArrayInterface::outputChannelCount() const
{
    return static_cast<unsigned short>(globalChannel() + 1);
}

unsigned short ILedArrayInterface::channelCount(eChannelType type) const
{
    switch (type) {
    case SINGLE_CHANNEL:
        return singleChannelCount();
    case BANK_CHANNEL:
        return bankCount();
    case GROUP_CHANNEL:
        return groupCount();
    case GLOBAL_CHANNEL:
        return 1;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

unsigned short ILedArrayInterface::firstChannel(eChannelType type) const
{
    switch (type) {
    case SINGLE_CHANNEL:
        return 0;
    case BANK_CHANNEL:
        return singleChannelCount();
    case GROUP_CHANNEL:
        return singleAndBankCount();
    case GLOBAL_CHANNEL:
        return globalChannel();
    }
    return 0;
}

unsigned short ILedArrayInterface::lastChannel(eChannelType type) const
{
    switch (type) {
    case SINGLE_CHANNEL:
    case BANK_CHANNEL:
    case GROUP_CHANNEL:
        // An empty kind yields a last number one below its first: with 12 channels, 1 bank and no
        // group, the groups run from 13 to 12. With no LED channels at all the 16-bit result is
        // 65535, so test channelCount before using the pair as a range.
        return static_cast<unsigned short>(firstChannel(type) + channelCount(type) - 1);
    case GLOBAL_CHANNEL:
        return globalChannel();
    }
    return 0;
}

bool ILedArrayInterface::hasIo(eIoType type) const
{
    if (hardwareVersion() == 1)
        return false;
    switch (type) {
    case DIGITAL_IN:
        return (deviceType() & DIGITAL_INPUTS_PRESENT) != 0;
    case DIGITAL_OUT:
        // Digital outputs depend on the version alone, whereas both input kinds also need their
        // device type bit. A type of 0x00050000 has bits 16 and 18 set and so reports both kinds.
        return true;
    case ANALOG_IN:
        return (deviceType() & ANALOG_INPUTS_PRESENT) != 0;
    }
    return false;
}

bool ILedArrayInterface::registerIoChannel(IIoChannelInterface* channel)
{
    // Ownership is taken before the registry is asked, so a refused object is deleted on return,
    // after its name has gone into the warning. The caller must not touch the pointer after a
    // false result.
    std::shared_ptr<IIoChannelInterface> owned(channel);
    const bool stored = CEnvironment::getInstance()->ioChannelRegistry().put(owned);
    if (!stored) {
        LOG4CPLUS_WARN(cfgLogger(),
                       "LED array channel " << owned->getName() << " not registered: the name is taken");
    }
    return stored;
}

void ILedArrayInterface::createIoChannels()
{
    // Test and set are one step, so of two threads calling at once only one creates the objects.
    // Device type, version and counts must be final by now, since later changes create nothing
    // further.
    if (d->ioChannelsCreated.exchange(true))
        return;
    const std::string name = device()->getName();
    if (deviceType() & ANALOG_INPUTS_PRESENT) {
        registerIoChannel(new CAnalogInChannel(name + "_AI0_Temperature", analogIn(), 0));
        registerIoChannel(new CAnalogInChannel(name + "_AI1", analogIn(), 1));
        registerIoChannel(new CAnalogInChannel(name + "_AI2", analogIn(), 2));
    }
    if (deviceType() & DIGITAL_INPUTS_PRESENT) {
        // The second member is the number on digitalIn(), and the numbers are not contiguous:
        // "_DI1" to "_DI3" are 0 to 2, the others 8 to 11.
        const std::pair<const char*, unsigned short> inputs[] = {
            {"_DI1", 0}, {"_DI2", 1}, {"_DI3", 2}, {"_DI_TempWarn", 8}, {"_DI_TempOver", 9}, {"_DI_Cover", 10},
            {"_DI_Plate", 11}};
        for (const auto& input : inputs)
            registerIoChannel(new CDigitalInChannel(name + input.first, digitalIn(), input.second, false));
    }
    for (unsigned short output = 0; output < 3; ++output)
        registerIoChannel(new CDigitalOutChannel(name + "_DO" + std::to_string(output), digitalOut(), output, false));

    IAnalogOutInterface* outputs = analogOutInterface();
    // An analog output object reads its output from the device when the
    // environment connects it, so a number the device does not serve gets
    // none: a version-1 array serves its LED channels only, not the banks and
    // the global channel numbered after them.
    const unsigned served = outputs->getNoOfChannels();
    unsigned number = 0;
    // The number advances even when no object is made, which keeps names and numbers in step with
    // firstChannel. The calls below must therefore stay in the order LED channels, banks, groups,
    // global. If 12 of 14 numbers are served, the bank at 12 and the global channel at 13 are
    // passed over.
    const auto createServed = [&](const std::string& outputName) {
        if (number < served)
            createAnalogOutChannel(outputName, outputs, static_cast<unsigned short>(number));
        ++number;
    };
    for (unsigned i = 0; i < singleChannelCount(); ++i)
        createServed(name + "_Channel" + std::to_string(i));
    for (unsigned j = 0; j < bankCount(); ++j)
        createServed(name + "_Bank" + std::to_string(j));
    for (unsigned k = 0; k < groupCount(); ++k)
        createServed(name + "_Group" + std::to_string(k));
    createServed(name + "_Global");
}

CAnalogOutChannel* ILedArrayInterface::createAnalogOutChannel(const std::string& name, IAnalogOutInterface* device,
                                                              unsigned short channel)
{
    auto* created = new CAnalogOutChannel(name, device, channel);
    // Percent of the brightness the array's version takes.
    if (auto* linear = dynamic_cast<CLinearScaling*>(created->scaling()))
        linear->setupFromTwoPoints(CPoint(0.0, 0.0), CPoint(maxBrightness(), 100.0));
    return registerIoChannel(created) ? created : nullptr;
}

void ILedArrayInterface::handleMultiChannelChange(unsigned short channel, unsigned int value)
{
    log4cplus::Logger& logger = device()->deviceLogger();
    LOG4CPLUS_TRACE(logger, "Handle multi channel change - channel: " << channel);
    const unsigned channels = singleChannelCount();
    const unsigned banks = bankCount();
    // Tested first because the global number also lies at or above channels + banks and would
    // otherwise be taken for a group. The refresh covers the LED channels and the banks, not the
    // groups.
    if (channel == globalChannel()) {
        refreshCaches(0, channels + banks, value);
        return;
    }
    if (channel >= channels + banks) {
        LOG4CPLUS_TRACE(logger, "Group Brightness change " << channel - channels - banks);
        return;
    }
    if (channel < channels)
        return;
    const unsigned bank = channel - channels;
    LOG4CPLUS_TRACE(logger, "Bank Brightness change " << bank);
    // Fewer channels than banks: no bank has a channel.
    const unsigned perBank = channels / banks;
    refreshCaches(bank * perBank, bank * perBank + perBank, value);
}

// Channels first up to (not including) end.
void ILedArrayInterface::refreshCaches(unsigned first, unsigned end, unsigned int value)
{
    log4cplus::Logger& logger = device()->deviceLogger();
    // An empty range is normal for a bank without channels; returning here also keeps end - 1 in
    // the trace from wrapping.
    if (end <= first)
        return;
    LOG4CPLUS_TRACE(logger, "Updating channel " << first << " - " << end - 1);
    const auto start = std::chrono::high_resolution_clock::now();
    IAnalogOutInterface* outputs = analogOutInterface();
    // The sum of two 16-bit counts can exceed 0xFFFF; the second condition stops the cast below
    // from wrapping round to channel 0.
    for (unsigned n = first; n < end && n <= 0xFFFF; ++n) {
        auto* channel = dynamic_cast<CAnalogOutChannel*>(outputs->findRegisteredRemoteIoChannel(static_cast<unsigned short>(n)));
        // Numbers without a registered analog output object, such as those createIoChannels passed
        // over, have no cache to update.
        if (channel != nullptr)
            channel->updateCache(true, double(value), notifyOnRefresh());
    }
    const auto elapsed = std::chrono::high_resolution_clock::now() - start;
    LOG4CPLUS_TRACE(logger, "Update duration: "
                                << double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000000.0
                                << " ms");
}

void ILedArrayInterface::writeMultiChannelBrightness(const boost::dynamic_bitset<unsigned long>& channels,
                                                     double brightness)
{
    double cached = brightness;
    if (hardwareVersion() == 1) {
        // Negative values would reach the array as 16-bit two's complement.
        if (!(brightness >= 0.0 && brightness <= Version1MaxBrightness))
            LedArray::throwOutOfRange(0.0, brightness, Version1MaxBrightness, "LED brightness out of range.");
        // The array takes a 32-bit mask; the bit set's own conversion lets
        // bits up to 63 pass where unsigned long has 64 bits.
        if (channels.size() > 32 && channels.find_next(31) != boost::dynamic_bitset<unsigned long>::npos)
            throw std::overflow_error("boost::dynamic_bitset::to_ulong overflow");
        const auto mask = static_cast<std::uint32_t>(channels.to_ulong());
        // Mask in the upper half, brightness in the lower, its fraction cut off. Channels 0 and 2
        // at 50.7 give mask 5 and value 50, hence 0x00050032.
        std::uint32_t word = (mask << 16) | (static_cast<std::uint32_t>(static_cast<int>(brightness)) & 0xFFFFu);
        objectDictionary()->writeObjDicEntry(&word, 4, Version1MultiChannelBrightness, 0, true);
        if (brightness == Version1MaxBrightness)
            cached = 99.0;
    }
    IIoDeviceInterface* io = ioDeviceInterface();
    for (auto n = channels.find_first(); n != boost::dynamic_bitset<unsigned long>::npos && n <= 0xFFFF;
         n = channels.find_next(n)) {
        auto* channel = dynamic_cast<CAnalogOutChannel*>(io->findRegisteredRemoteIoChannel(static_cast<unsigned short>(n)));
        // An LED without a registered object is skipped; on versions other than 1 this means it is
        // not written either, because the write goes through the object.
        if (channel == nullptr)
            continue;
        // Version 1 has already set the LEDs with the single word above, so only the cache
        // follows; other versions write to the device here, one channel at a time.
        if (hardwareVersion() == 1)
            channel->updateCache(true, cached, true);
        else
            channel->writeOutput(cached);
    }
}

unsigned short ILedArrayInterface::checkedGroupTable(unsigned short group) const
{
    // Also bounded by what the version can address, so that no count set
    // past it lets a table's index wrap into other objects.
    const long long groups = std::min<long long>(groupCount(), ledArrayGroupLimit(hardwareVersion()));
    if (group >= groups) {
        LedArray::throwLogged("std::out_of_range",
                              std::out_of_range("Group index" + std::to_string(group) +
                                                " out of range - max. group index is " +
                                                std::to_string(groups - 1)));
    }
    // The group methods call this before touching the dictionary, so a bad index never causes an
    // access. Group 3 uses table 2204h.
    return ledArrayGroupTableIndex(group);
}

void ILedArrayInterface::checkGroupEntry(unsigned char entry) const
{
    // Keeps the sub-index sum within a byte. Entries start at sub 2, so entry 255 would wrap to
    // sub 1, the table's count.
    if (entry >= LedArray::MaxGroupEntryCount) {
        LedArray::throwLogged(
            "std::out_of_range",
            std::out_of_range("Group entry index " + std::to_string(unsigned(entry)) +
                              " out of range - max. group entry index is " +
                              std::to_string(unsigned(LedArray::MaxGroupEntryCount) - 1)));
    }
}

int ILedArrayInterface::readGroupEntryCount(unsigned short group)
{
    const unsigned short table = checkedGroupTable(group);
    std::uint32_t count = 0;
    objectDictionary()->readObjDicEntry(&count, 4, table, LedArray::GroupCountSub, true);
    return static_cast<int>(count);
}

void ILedArrayInterface::writeGroupEntryCount(unsigned short group, unsigned char count)
{
    const unsigned short table = checkedGroupTable(group);
    // The count may equal the maximum, unlike an entry index, which has to stay below it.
    if (count > LedArray::MaxGroupEntryCount) {
        LedArray::throwLogged(
            "std::out_of_range",
            std::out_of_range("Group entry count " + std::to_string(unsigned(count)) +
                              " out of range - max. group entry count is " +
                              std::to_string(unsigned(LedArray::MaxGroupEntryCount))));
    }
    std::uint32_t value = count;
    objectDictionary()->writeObjDicEntry(&value, 4, table, LedArray::GroupCountSub, true);
}

unsigned short ILedArrayInterface::readGroupEntry(unsigned short group, unsigned char entry)
{
    const unsigned short table = checkedGroupTable(group);
    checkGroupEntry(entry);
    std::uint32_t value = 0;
    objectDictionary()->readObjDicEntry(&value, 4, table,
                                        static_cast<unsigned char>(entry + LedArray::FirstGroupEntrySub), true);
    // The entry is read as 32 bits, but channel numbers have 16, so the upper half is dropped.
    return static_cast<unsigned short>(value & 0xFFFFu);
}

void ILedArrayInterface::writeGroupEntry(unsigned short group, unsigned char entry, unsigned short channel)
{
    const unsigned short table = checkedGroupTable(group);
    checkGroupEntry(entry);
    // LED channels and banks can be members of a group; groups and the global channel cannot. With
    // 12 channels and 1 bank, 0 to 12 pass and 13 is refused. The sum is formed in unsigned, so it
    // does not wrap at 16 bits as singleAndBankCount() would.
    if (channel >= unsigned(singleChannelCount()) + bankCount()) {
        LedArray::throwLogged("std::out_of_range",
                              std::out_of_range("Channel index " + std::to_string(channel) +
                                                " out of range - max. channel index is " +
                                                std::to_string(int(singleChannelCount()) + bankCount() - 1)));
    }
    std::uint32_t value = channel;
    objectDictionary()->writeObjDicEntry(&value, 4, table,
                                         static_cast<unsigned char>(entry + LedArray::FirstGroupEntrySub), true);
}

std::string ILedArrayInterface::softwareVersion()
{
    char text[25] = {};
    unsigned int bytes = objectDictionary()->readObjDicEntry(text, 24, 0x100A, 0, false);
    // The returned byte count becomes an index into the 25-byte buffer, so it is limited first: 24
    // or more becomes 23. The string also ends at the first zero byte within the text.
    if (bytes > 23)
        bytes = 23;
    text[bytes] = '\0';
    return std::string(text);
}

unsigned int ILedArrayInterface::readObject2003()
{
    std::uint32_t value = 0;
    // The object depends on the version despite the method's name: 2003h on version 1, 200Bh on
    // every other.
    objectDictionary()->readObjDicEntry(&value, 4, hardwareVersion() == 1 ? 0x2003 : 0x200B, 0, true);
    return value;
}

void ILedArrayInterface::writeObject2003(unsigned int value)
{
    std::uint32_t word = value;
    objectDictionary()->writeObjDicEntry(&word, 4, 0x2003, 0, true);
}

bool ILedArrayInterface::readObject2006()
{
    std::uint32_t value = 0;
    objectDictionary()->readObjDicEntry(&value, 4, 0x2006, 0, true);
    // Any non-zero value counts as true, so a caller cannot tell 1 from 2 here.
    return value != 0;
}

void ILedArrayInterface::writeObject2006(unsigned char value)
{
    // Widened first because four bytes are written; passing the address of the byte itself would
    // read past it.
    std::uint32_t word = value;
    objectDictionary()->writeObjDicEntry(&word, 4, 0x2006, 0, true);
}

} // namespace Orx
