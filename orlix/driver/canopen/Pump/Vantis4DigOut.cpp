/*
 * Keeps a shadow of the pump's output word and splits each write between two drive objects, the
 * word itself and a voltage that carries bits 1 to 4. Reads are answered from the shadow, which is
 * filled from the drive on first use by decoding the voltage back into those bits. Both directions
 * take the coding from the axis's configuration word, so that word has to be read before the
 * outputs are used.
 */
#include "orlix/driver/canopen/Pump/Vantis4DigOut.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/Pump/Vantis4Axis.h"
#include "parlo/common/CANopenData.h"
#include "parlo/driver/ds402/Epos4Drive.h"

namespace Orx {

namespace {

const std::uint32_t kMultiplexMask = 0x1E; // bits 1 to 4

std::uint32_t fromBytes(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void toBytes(std::uint32_t v, unsigned char* b)
{
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

CVantis4DigOut::CVantis4DigOut(CVantis4Axis* axis) : CDS402StandardDigitalOut(axis), m_axis(axis) {}

CVantis4DigOut::~CVantis4DigOut() = default;

int CVantis4DigOut::revision() const
{
    return m_axis->deviceConfig().revision();
}

std::int32_t CVantis4DigOut::multiplexVoltageRev0(std::uint32_t word)
{
    const auto m = static_cast<std::int32_t>((word >> 1) & 0xF);
    // Sixteen steps of 500 mV run from 4000 down to -3500: word 0x06 gives m = 3 and so 2500 mV.
    return (8 - m) * 500;
}

std::int32_t CVantis4DigOut::multiplexVoltageRev1(std::uint32_t word)
{
    // Bit 1 is not carried; bit 4 is the lowest weight.
    const std::int32_t n = static_cast<std::int32_t>(((word >> 4) & 1) | (((word >> 3) & 1) << 1) | (((word >> 2) & 1) << 2));
    // Word 0x14 has bits 4 and 2 set, so n = 1 + 4 = 5 and the result is 2500 mV; the range is 0
    // to 3500.
    return n * 500;
}

std::uint32_t CVantis4DigOut::multiplexBitsRev0(std::int32_t millivolts)
{
    const std::int32_t m = (4000 - millivolts) / 500;
    return (static_cast<std::uint32_t>(m) & 0xF) << 1;
}

std::uint32_t CVantis4DigOut::multiplexBitsRev1(std::int32_t millivolts)
{
    // Half a step is added so that a voltage read back goes to the nearest code: 2400 mV gives
    // 2650 / 500 = 5, and hence 0x14.
    const auto n = static_cast<std::uint32_t>((millivolts + 250) / 500);
    return ((n & 1) << 4) | (((n >> 1) & 1) << 3) | (((n >> 2) & 1) << 2);
}

void CVantis4DigOut::writeOutputs(std::uint32_t mask, std::uint32_t values)
{
    CDeviceAcessGuard guard(m_axis->deviceInterface());
    Zub::Epos4::CEpos4Drive* drive = m_axis->epos4CANopenDrive();
    // Shadow 0x21 with mask 0x06 and values 0x04 gives 0x25; this mask has only multiplexed bits,
    // so just the voltage is sent, 3000 mV at revision 0.
    const std::uint32_t word = (m_shadow & ~mask) | values;
    if ((mask & ~kMultiplexMask) != 0)
    {
        unsigned char bytes[4];
        toBytes(word, bytes);
        CANopenThrow::throwIfNegative(drive->writeProcData(bytes, 4, 0x60FE, 1, Zub::TRANSMIT_IMMEDIATELY, Zub::ENDIAN_CANOPEN));
    }
    if ((mask & kMultiplexMask) != 0)
    {
        const std::int32_t voltage = revision() == 0 ? multiplexVoltageRev0(word) : multiplexVoltageRev1(word);
        unsigned char bytes[4];
        toBytes(static_cast<std::uint32_t>(voltage), bytes);
        CANopenThrow::throwIfNegative(drive->writeProcData(bytes, 4, 0x3182, 1, Zub::TRANSMIT_IMMEDIATELY, Zub::ENDIAN_CANOPEN));
    }
    m_shadow = word;
    m_shadowValid = true;
}

std::uint32_t CVantis4DigOut::readOutputs()
{
    initializeShadowRegister();
    CDeviceAcessGuard guard(m_axis->deviceInterface());
    return m_shadow;
}

void CVantis4DigOut::initializeShadowRegister()
{
    CDeviceAcessGuard guard(m_axis->deviceInterface());
    if (m_shadowValid)
        return;
    Zub::Epos4::CEpos4Drive* drive = m_axis->epos4CANopenDrive();
    unsigned char bytes[4] = {};
    CANopenThrow::throwIfNegative(drive->readProcData(bytes, 4, 0x60FE, 1, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    std::uint32_t word = fromBytes(bytes);
    unsigned char voltageBytes[4] = {};
    CANopenThrow::throwIfNegative(drive->readProcData(voltageBytes, 4, 0x3182, 1, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    const auto voltage = static_cast<std::int32_t>(fromBytes(voltageBytes));
    // The multiplexed bits come from the voltage and not from the output word, since
    // writeOutputs() sends a change of these bits alone only as a voltage.
    word = (word & ~kMultiplexMask) | (revision() == 0 ? multiplexBitsRev0(voltage) : multiplexBitsRev1(voltage));
    m_shadow = word;
    m_shadowValid = true;
}

} // namespace Orx
