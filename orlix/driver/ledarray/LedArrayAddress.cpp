#include "orlix/driver/ledarray/LedArrayAddress.h"

#include "orlix/common/Exceptions.h"
#include "orlix/driver/ledarray/LedArrayThrow_p.h"

namespace Orx {

namespace {
constexpr unsigned LastDirectChannel = 253;
}

SLedObjectAddress ledArrayObjectAddress(unsigned short channel, unsigned short channels, unsigned short banks,
                                        unsigned short groups, const std::string& deviceName)
{
    // Compared as counts, so an array without LED channels takes no channel
    // number for an LED.
    const unsigned c = channel;
    if (c < channels) {
        if (c <= LastDirectChannel)
            return {0x6411, static_cast<unsigned char>(c + 1)};
        const unsigned perBank = banks == 0 ? 0 : unsigned(channels) / banks;
        if (perBank == 0) {
            LedArray::throwLogged("CDeviceAccessException",
                                  CDeviceAccessException("No object address for LED array channel " +
                                                         std::to_string(c) + " of device " + deviceName + ": " +
                                                         std::to_string(channels) + " channels in " +
                                                         std::to_string(banks) + " banks"));
        }
        return {static_cast<unsigned short>(0x2101 + c / perBank), static_cast<unsigned char>(c % perBank + 1)};
    }
    if (c < unsigned(channels) + banks)
        return {0x2100, static_cast<unsigned char>(c - channels + 1)};
    if (c >= unsigned(channels) + banks + groups)
        return {0x2007, 0};
    return {0x2200, static_cast<unsigned char>(c - channels - banks + 1)};
}

} // namespace Orx
