/*
 * Presents a drive's inputs, read as one 4-byte object, as a digital input device. getInputs does
 * the reading: isOn picks one bit from it, and notifyInputChanges compares it with the previous
 * reading to emit events. The axis is held by plain pointer and must outlive this object.
 */
#include "orlix/driver/canopen/Axis/DS402DigitalIn.h"

#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "parlo/profiles/ds402/DriveDevice.h"

namespace Orx {

class CDS402DigitalInPrivate
{
public:
    // The constructor fills these four members by position, so their order must match its braces.
    CAxisCANopenDS402* axis;
    unsigned short index;
    unsigned char subIndex;
    unsigned char channels;
    // Only notifyInputChanges uses it, on the stack's event thread.
    std::uint32_t lastInputs = 0;
};

CDS402DigitalIn::CDS402DigitalIn(CAxisCANopenDS402* axis, unsigned short index, unsigned char subIndex,
                                 unsigned char channels)
    : IDigitalInInterface(axis->getName() + "DigitalIn")
    , d(new CDS402DigitalInPrivate{axis, index, subIndex, channels})
{
}

CDS402DigitalIn::~CDS402DigitalIn() = default;

CAxisCANopenDS402* CDS402DigitalIn::axis() const
{
    return d->axis;
}

std::uint32_t CDS402DigitalIn::getInputs() const
{
    unsigned char bytes[4] = {};
    DriveValues::check(d->axis->ds402CANopenDrive()->readProcData(bytes, 4, d->index, d->subIndex, Zub::ENDIAN_CANOPEN,
                                                                  Zub::TRANSFER_MODE_PROCESS_IMAGE));
    // Assembled lowest byte first: bytes 01 02 00 00 give 0x201, so bits 0 and 9 are set.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool CDS402DigitalIn::isOn(unsigned char channel) const
{
    // The remainder keeps the shift below 32, as a wider one is undefined; channel 35 reads bit 3.
    return ((getInputs() >> (channelToBit(channel) % 32)) & 1u) != 0;
}

unsigned char CDS402DigitalIn::channelToBit(unsigned int channel) const
{
    return static_cast<unsigned char>(channel & 0xFF);
}

unsigned short CDS402DigitalIn::getNoOfChannels() const
{
    return d->channels;
}

IDeviceInterface* CDS402DigitalIn::device()
{
    return d->axis->deviceInterface();
}

void CDS402DigitalIn::notifyInputChanges()
{
    const std::uint32_t inputs = getInputs();
    // Marks bits that differ in either direction: 0101 before and 0110 now give 0011, so channels
    // 0 and 1 are reported. As lastInputs starts at 0, the first call reports the inputs that are
    // on.
    const std::uint32_t changed = inputs ^ d->lastInputs;
    for (unsigned int bit = 0; bit < 32; ++bit)
        if ((changed >> bit) & 1u)
            emitChannelEvent(channelToBit(bit), 1);
    d->lastInputs = inputs;
}

CDS402StandardDigitalIn::CDS402StandardDigitalIn(CAxisCANopenDS402* axis)
    : CDS402DigitalIn(axis, 0x60FD, 0, 32)
{
}

CDS402StandardDigitalIn::~CDS402StandardDigitalIn() = default;

} // namespace Orx
