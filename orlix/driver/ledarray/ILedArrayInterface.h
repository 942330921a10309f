// The channel, bank and group model of an LED array, shared by the real and
// the simulated array. A mix-in base: the class deriving from it must also be
// an IDeviceInterface, an IAnalogOutInterface and an
// IObjectDictionaryInterface, which the model reaches by casts of itself.
//
// Analog-output channel numbers: the C LED channels first, then the B banks,
// the G groups and one global channel (C + B + G + 1 numbers, 16-bit sums).
// Bank b covers the LED channels b * (C / B) to b * (C / B) + C / B - 1.
// The model owns the array's three I/O objects, creates its named channel
// objects into the environment's channel registry (once per array), keeps
// the channel objects' cached values right after a bank or the global
// channel was written, and edits the array's group tables.
#pragma once

#include <boost/dynamic_bitset_fwd.hpp>
#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Orx {

class CAnalogOutChannel;
class CLedArrayAnalogIn;
class CLedArrayDigitalIn;
class CLedArrayDigitalOut;
class IAnalogOutInterface;
class IDeviceInterface;
class IIoChannelInterface;
class IIoDeviceInterface;
class IObjectDictionaryInterface;
class ILedArrayInterfacePrivate;

class ILedArrayInterface
{
public:
    enum eChannelType
    {
        SINGLE_CHANNEL = 0,
        BANK_CHANNEL = 1,
        GROUP_CHANNEL = 2,
        GLOBAL_CHANNEL = 3
    };
    enum eIoType
    {
        DIGITAL_IN = 0,
        DIGITAL_OUT = 1,
        ANALOG_IN = 2
    };
    // Device type bits (CiA 401 meaning).
    static constexpr std::uint32_t DIGITAL_INPUTS_PRESENT = 1u << 16;
    static constexpr std::uint32_t ANALOG_INPUTS_PRESENT = 1u << 18;

    // Version 1, 12 LED channels, 1 bank, no group; creates the I/O objects.
    explicit ILedArrayInterface(const std::string& deviceName);
    // Releases digital outputs, digital inputs, then analog inputs.
    virtual ~ILedArrayInterface();
    ILedArrayInterface(const ILedArrayInterface&) = delete;
    ILedArrayInterface& operator=(const ILedArrayInterface&) = delete;

    // This object as the device or its analog outputs; a class that is not
    // throws std::runtime_error.
    IDeviceInterface* device() const;
    IAnalogOutInterface* analogOutInterface() const;
    // Plain casts; null when not.
    IIoDeviceInterface* ioDeviceInterface();
    IObjectDictionaryInterface* objectDictionary();

    CLedArrayAnalogIn* analogIn() const;
    CLedArrayDigitalIn* digitalIn() const;
    CLedArrayDigitalOut* digitalOut() const;

    int hardwareVersion() const;
    void setHardwareVersion(int version);
    // From the entry's "HardwareVersion": 1 or 2, the only versions of the
    // array; absent keeps the version, anything else is refused.
    void readHardwareVersion(const boost::property_tree::ptree& properties);
    // 100 on hardware version 1, 32767 on every other.
    double maxBrightness() const;
    void setChannelCounts(unsigned short channels, unsigned short banks, unsigned short groups);
    bool readConfigFromDevice() const;
    void setReadConfigFromDevice(bool read);
    std::uint32_t deviceType() const;
    void setDeviceType(std::uint32_t type);
    bool notifyOnRefresh() const;

    unsigned short singleChannelCount() const;
    unsigned short bankCount() const;
    unsigned short groupCount() const;
    unsigned short singleAndBankCount() const;
    unsigned short globalChannel() const;
    unsigned short outputChannelCount() const;
    // The columns of the numbering; 0 for any other type.
    unsigned short channelCount(eChannelType type) const;
    unsigned short firstChannel(eChannelType type) const;
    unsigned short lastChannel(eChannelType type) const;
    unsigned short maxGroupEntryCount() const { return 253; }
    // False for everything on hardware version 1.
    bool hasIo(eIoType type) const;

    // The array's named channel objects, into the environment's channel
    // registry: analog inputs (device type bit 18), digital inputs (bit 16),
    // digital outputs, then one analog output per channel number that the
    // device serves (below its getNoOfChannels: on hardware version 1 the LED
    // channels only), scaled to percent of the maximum brightness. Done once
    // per array: a second call leaves the first objects in place.
    void createIoChannels();
    // Null when the registry already holds the name (the object is gone).
    CAnalogOutChannel* createAnalogOutChannel(const std::string& name, IAnalogOutInterface* device,
                                              unsigned short channel);
    // Hands the object to the environment's channel registry; false (and the
    // object deleted) when the name is taken there.
    static bool registerIoChannel(IIoChannelInterface* channel);

    // After value (raw) was written to a bank or the global channel: the
    // cached values of the channel objects of its members follow. Groups and
    // LED channels refresh nothing. No device access.
    void handleMultiChannelChange(unsigned short channel, unsigned int value);
    // Bit n: LED channel n. Hardware version 1: one write of 6412h (channels
    // 0 to 15, brightness in percent 0 to 100), then the channel objects'
    // caches; other versions: each channel object written.
    void writeMultiChannelBrightness(const boost::dynamic_bitset<unsigned long>& channels, double brightness);

    // Group tables 2201h + group: count in sub 1, entries from sub 2. A
    // group from the group count on is refused, and so is one beyond what
    // the version addresses (ledArrayGroupLimit), whatever the count says.
    int readGroupEntryCount(unsigned short group);
    void writeGroupEntryCount(unsigned short group, unsigned char count);
    unsigned short readGroupEntry(unsigned short group, unsigned char entry);
    void writeGroupEntry(unsigned short group, unsigned char entry, unsigned short channel);

    // At most 23 characters of 100Ah.
    std::string softwareVersion();
    unsigned int readObject2003();
    void writeObject2003(unsigned int value);
    bool readObject2006();
    void writeObject2006(unsigned char value);

private:
    // The index of the group's table; a group past the layout, or past what
    // the version can address, throws std::out_of_range.
    unsigned short checkedGroupTable(unsigned short group) const;
    void checkGroupEntry(unsigned char entry) const;
    void refreshCaches(unsigned first, unsigned last, unsigned int value);

    std::unique_ptr<ILedArrayInterfacePrivate> d;
};

} // namespace Orx
