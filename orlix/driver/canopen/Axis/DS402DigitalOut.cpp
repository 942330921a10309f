/*
 * Changes single channels of a drive's 32-bit output word without reading the drive back for each
 * write. Reads pass through initializeShadowRegister(), which fetches the word once; writes merge
 * the new bits into the shadow, send the result and then store it. Both work under the device lock
 * of the owning axis, because the shadow is shared by all callers.
 */
#include "orlix/driver/canopen/Axis/DS402DigitalOut.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "parlo/profiles/ds402/DriveDevice.h"

#include <stdexcept>
#include <string>

namespace Orx {

class CDS402DigitalOutPrivate
{
public:
    // Not owned; the axis has to outlive this device, since reads, writes and locking go through
    // it.
    CAxisCANopenDS402* axis;
    unsigned short index;
    unsigned char subIndex;
    unsigned char channels;
    // Under the device-access lock.
    std::uint32_t shadow = 0;
    // Set by the first successful read or write and not cleared again, so later reads are answered
    // from the shadow.
    bool shadowValid = false;
};

CDS402DigitalOut::CDS402DigitalOut(CAxisCANopenDS402* axis, unsigned short index, unsigned char subIndex,
                                   unsigned char channels)
    : IDigitalOutInterface(axis->getName() + "DigitalOut")
    , d(new CDS402DigitalOutPrivate{axis, index, subIndex, channels})
{
}

CDS402DigitalOut::~CDS402DigitalOut() = default;

CAxisCANopenDS402* CDS402DigitalOut::axis() const
{
    return d->axis;
}

void CDS402DigitalOut::initializeShadowRegister()
{
    CDeviceAcessGuard guard(d->axis->deviceInterface());
    if (d->shadowValid)
        return;
    unsigned char bytes[4] = {};
    // A failed read throws here, before shadowValid is set, so the next call tries the drive
    // again.
    DriveValues::check(d->axis->ds402CANopenDrive()->readProcData(bytes, 4, d->index, d->subIndex, Zub::ENDIAN_CANOPEN,
                                                                  Zub::TRANSFER_MODE_PROCESS_IMAGE));
    // The lowest byte comes first: 01 80 00 00 gives 0x00008001, channels 0 and 15.
    d->shadow = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    d->shadowValid = true;
}

std::uint32_t CDS402DigitalOut::readOutputs()
{
    initializeShadowRegister();
    CDeviceAcessGuard guard(d->axis->deviceInterface());
    return d->shadow;
}

bool CDS402DigitalOut::isOn(unsigned char channel) const
{
    // The first query may have to fill the shadow, hence the const_cast. The modulo keeps the
    // shift below the word width.
    return ((const_cast<CDS402DigitalOut*>(this)->readOutputs() >> (channel % 32)) & 1u) != 0;
}

void CDS402DigitalOut::writeOutputs(std::uint32_t mask, std::uint32_t values)
{
    CDeviceAcessGuard guard(d->axis->deviceInterface());
    // With shadow 0x03, mask 0x04 and values 0x04 the word is 0x07; mask 0x02 with values 0 gives
    // 0x01.
    const std::uint32_t word = values | (d->shadow & ~mask);
    const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                    static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    DriveValues::check(d->axis->ds402CANopenDrive()->writeProcData(bytes, 4, d->index, d->subIndex,
                                                                   Zub::TRANSMIT_IMMEDIATELY, Zub::ENDIAN_CANOPEN));
    d->shadow = word;
    d->shadowValid = true;
}

void CDS402DigitalOut::writeOutput(unsigned char channel, bool on)
{
    // The second test holds even for a device made with more than 32 channels, because shifting a
    // 32-bit 1 by 32 or more is undefined.
    if (channel >= getNoOfChannels() || channel >= 32) {
        const std::string text =
            "Digital output channel index " + std::to_string(channel) + "of drive device out of range";
        throwLogged<std::range_error>("std::range_error", text);
    }
    const std::uint32_t mask = 1u << channel;
    writeOutputs(mask, on ? mask : 0u);
}

unsigned char CDS402DigitalOut::channelToBit(unsigned int channel) const
{
    return static_cast<unsigned char>(channel & 0xFF);
}

unsigned short CDS402DigitalOut::getNoOfChannels() const
{
    return d->channels;
}

IDeviceInterface* CDS402DigitalOut::device()
{
    return d->axis->deviceInterface();
}

CDS402StandardDigitalOut::CDS402StandardDigitalOut(CAxisCANopenDS402* axis)
    : CDS402DigitalOut(axis, 0x60FE, 1, 32)
{
}

CDS402StandardDigitalOut::~CDS402StandardDigitalOut() = default;

} // namespace Orx
