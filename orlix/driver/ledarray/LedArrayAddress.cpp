#include "orlix/driver/ledarray/LedArrayAddress.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/Exceptions.h"
#include "orlix/driver/ledarray/LedArrayGroupTable_p.h"
#include "orlix/driver/ledarray/LedArrayThrow_p.h"

namespace Orx {

namespace {

constexpr unsigned short DirectChannels = 0x6411;
constexpr unsigned short BankBrightness = 0x2100;
constexpr unsigned short FirstBankObject = 0x2101;
constexpr unsigned short GroupBrightness = 0x2200;
constexpr unsigned short GlobalBrightness = 0x2007;

static_assert(FirstBankObject + LedArrayLimit::BankObjects == GroupBrightness, "the bank objects end below 2200h");
static_assert(LedArray::GroupTableBase + LedArrayLimit::GroupTables == 0x10000, "the last group table is FFFFh");

[[noreturn]] void refuseAddress(unsigned channel, const std::string& deviceName, const std::string& why)
{
    LedArray::throwLogged("CDeviceAccessException",
                          CDeviceAccessException("No object address for LED array channel " +
                                                 std::to_string(channel) + " of device " + deviceName + ": " + why));
}

// The bank counts whose bank objects hold every LED channel beyond 253 of
// an array with channels LED channels (more than 254): each bank object
// takes C / B of them, at most 255, and the last of them, channel C - 1,
// lies in bank object (C - 1) / (C / B), at most the 255th. Empty (minimum
// above maximum) when no bank count does.
struct SBankRange
{
    unsigned long minimum;
    unsigned long maximum;
};

SBankRange bankRangeFor(unsigned long channels)
{
    const unsigned long fewestPerBank = (channels + LedArrayLimit::BankObjects - 1) / LedArrayLimit::BankObjects;
    return {channels / (LedArrayLimit::SubIndexed + 1) + 1, channels / fewestPerBank};
}

// Channels beyond 253, to be held by the bank objects.
bool needsBankObjects(unsigned long channels)
{
    return channels > LedArrayLimit::LastDirectChannel + 1;
}

enum eCount { SINGLE, BANK, GROUP };

SLedArrayLayoutFault countFault(eCount count, unsigned long value, const std::string& expected, const char* reason)
{
    static const char* const keys[] = {"Single", "Bank", "Group"};
    static const char* const counted[] = {"LED channel count", "bank count", "group count"};
    return {keys[count], counted[count], value, expected, reason};
}

SLedArrayLayoutFault rangeFault(eCount count, unsigned long value, unsigned long minimum, unsigned long maximum,
                                const char* reason)
{
    return countFault(count, value,
                 ConfigurationKey::integerRangeText(static_cast<long long>(minimum), static_cast<long long>(maximum)),
                 reason);
}

// The outputs are numbered in 16 bits, LED channels, banks and groups one
// after the other and the global channel last, and the group tables lie at
// 2201h + group. The first count that does not fit beside those before it,
// or past its own limit, is at fault with the tighter of the two.
std::optional<SLedArrayLayoutFault> numberingFault(const SLedArrayLayout& layout)
{
    struct SCount
    {
        eCount name;
        unsigned long value;
        unsigned long own; // the count's own limit
        const char* ownReason;
    };
    const SCount counts[] = {
        {SINGLE, layout.channels, LedArrayLimit::Outputs, ""},
        {BANK, layout.banks, LedArrayLimit::Outputs, ""},
        {GROUP, layout.groups, LedArrayLimit::GroupTables - 1,
         " (the group tables 2201h + group must not pass object FFFFh)"}};
    const char* const layoutReason = " (the outputs Single + Bank + Group + 1 must not exceed 65535)";
    unsigned long left = LedArrayLimit::Outputs - 1; // the global channel's number
    for (const SCount& count : counts) {
        const bool ownLimit = count.own < left;
        const unsigned long maximum = ownLimit ? count.own : left;
        if (count.value > maximum)
            return rangeFault(count.name, count.value, 0, maximum, ownLimit ? count.ownReason : layoutReason);
        left -= count.value;
    }
    return std::nullopt;
}

std::optional<SLedArrayLayoutFault> bankObjectFault(const SLedArrayLayout& layout)
{
    if (!needsBankObjects(layout.channels))
        return std::nullopt;
    const char* const reason = " (the LED channels beyond 253 lie in the bank objects 2101h + channel / (Single / "
                               "Bank), sub-index channel mod (Single / Bank) + 1, which must not pass 21FFh and 255)";
    if (layout.channels > LedArrayLimit::LedChannels)
        return rangeFault(SINGLE, layout.channels, 0, LedArrayLimit::LedChannels, reason);
    const SBankRange banks = bankRangeFor(layout.channels);
    if (banks.minimum > banks.maximum)
        return countFault(SINGLE, layout.channels, "a number of LED channels that banks of equal size hold", reason);
    if (layout.banks < banks.minimum || layout.banks > banks.maximum)
        return rangeFault(BANK, layout.banks, banks.minimum, banks.maximum, reason);
    return std::nullopt;
}

std::optional<SLedArrayLayoutFault> brightnessFault(int hardwareVersion, const SLedArrayLayout& layout)
{
    // A version-1 array has no bank and no group outputs.
    if (hardwareVersion == 1)
        return std::nullopt;
    if (layout.banks > LedArrayLimit::SubIndexed) {
        return rangeFault(BANK, layout.banks, 0, LedArrayLimit::SubIndexed,
                          " (the bank brightness 2100h sub bank + 1 must not pass sub-index 255)");
    }
    if (layout.groups > LedArrayLimit::SubIndexed) {
        return rangeFault(GROUP, layout.groups, 0, LedArrayLimit::SubIndexed,
                          " (the group brightness 2200h sub group + 1 must not pass sub-index 255)");
    }
    return std::nullopt;
}

} // namespace

SLedObjectAddress ledArrayObjectAddress(unsigned short channel, unsigned short channels, unsigned short banks,
                                        unsigned short groups, const std::string& deviceName)
{
    // Compared as counts, so an array without LED channels takes no channel
    // number for an LED.
    const unsigned c = channel;
    if (c < channels) {
        if (c <= LedArrayLimit::LastDirectChannel)
            return {DirectChannels, static_cast<unsigned char>(c + 1)};
        const unsigned perBank = banks == 0 ? 0 : unsigned(channels) / banks;
        if (perBank == 0 || c / perBank >= LedArrayLimit::BankObjects || c % perBank >= LedArrayLimit::SubIndexed) {
            refuseAddress(c, deviceName,
                          std::to_string(channels) + " channels in " + std::to_string(banks) + " banks");
        }
        return {static_cast<unsigned short>(FirstBankObject + c / perBank),
                static_cast<unsigned char>(c % perBank + 1)};
    }
    if (c < unsigned(channels) + banks) {
        const unsigned bank = c - channels;
        if (bank >= LedArrayLimit::SubIndexed)
            refuseAddress(c, deviceName, "bank " + std::to_string(bank) + " of " + std::to_string(banks));
        return {BankBrightness, static_cast<unsigned char>(bank + 1)};
    }
    if (c >= unsigned(channels) + banks + groups)
        return {GlobalBrightness, 0};
    const unsigned group = c - channels - banks;
    if (group >= LedArrayLimit::SubIndexed)
        refuseAddress(c, deviceName, "group " + std::to_string(group) + " of " + std::to_string(groups));
    return {GroupBrightness, static_cast<unsigned char>(group + 1)};
}

unsigned short ledArrayGroupTableIndex(unsigned short group)
{
    return static_cast<unsigned short>(LedArray::GroupTableBase + group);
}

unsigned ledArrayGroupLimit(int hardwareVersion)
{
    return hardwareVersion == 1 ? LedArrayLimit::GroupTables : LedArrayLimit::SubIndexed;
}

std::optional<SLedArrayLayoutFault> ledArrayLayoutFault(int hardwareVersion, const SLedArrayLayout& layout)
{
    if (auto fault = numberingFault(layout))
        return fault;
    if (auto fault = bankObjectFault(layout))
        return fault;
    return brightnessFault(hardwareVersion, layout);
}

} // namespace Orx
