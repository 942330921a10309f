/*
 * Keeps one byte per group of eight outputs and merges masked writes into it. word() and write()
 * fill the image from the node while it is not yet valid. After that, new bytes enter either
 * through refresh(), which emits no events, or through store(), which emits one for each changed
 * line.
 */
#include "orlix/driver/canopen/DigitalOut/DigitalOutputImage_p.h"

#include "orlix/device/IIoDeviceInterface.h"

#include <algorithm>

namespace Orx {

std::uint32_t CDigitalOutputImage::word(unsigned int groups, const GroupReader& read)
{
    if (!m_valid)
        refresh(groups, read);
    std::uint32_t value = 0;
    // Group g lands at bit 8 * g: bytes 0x01 and 0x80 in groups 0 and 1 make 0x8001.
    for (unsigned int g = 0; g < MAX_GROUPS; ++g)
        value |= std::uint32_t(m_image[g]) << (8 * g);
    return value;
}

void CDigitalOutputImage::refresh(unsigned int groups, const GroupReader& read)
{
    const unsigned int count = std::min(groups, MAX_GROUPS);
    if (count == 0)
        return;
    for (unsigned int g = 0; g < count; ++g) {
        unsigned char value = 0;
        read(g, value);
        m_image[g] = value;
    }
    // Set only after every group was read, so a first read that throws is tried again by the next
    // call.
    m_valid = true;
}

void CDigitalOutputImage::write(std::uint32_t mask, std::uint32_t values, unsigned int groups,
                                const GroupReader& read, const GroupWriter& send, IIoDeviceInterface& io)
{
    const unsigned int count = std::min(groups, MAX_GROUPS);
    if (mask == 0)
        return;
    word(groups, read);
    for (unsigned int g = 0; g < count && mask != 0; ++g) {
        const unsigned char maskByte = static_cast<unsigned char>(mask >> (8 * g));
        if (maskByte == 0)
            continue;
        // With mask 0x0F, values 0x35 and an image byte of 0xA0 the result is 0x35 | 0xA0 = 0xB5.
        const unsigned char value =
            static_cast<unsigned char>(static_cast<unsigned char>(values >> (8 * g)) | (m_image[g] & ~maskByte));
        // Sent before stored: if send throws, this group keeps its old byte, while groups already
        // sent stay updated.
        send(g, value);
        store(g, value, io);
        mask &= ~(std::uint32_t(0xFF) << (8 * g));
    }
}

void CDigitalOutputImage::updateGroup(unsigned int group, unsigned char value, IIoDeviceInterface& io)
{
    if (group < MAX_GROUPS)
        store(group, value, io);
}

void CDigitalOutputImage::store(unsigned int group, unsigned char value, IIoDeviceInterface& io)
{
    const unsigned char changed = static_cast<unsigned char>(m_image[group] ^ value);
    m_image[group] = value;
    m_valid = true;
    if (changed == 0)
        return;
    // Bits beyond the node's lines are kept but have no channel to tell.
    const unsigned int lines = io.getNoOfChannels();
    // Group 1 going from 0x01 to 0x03 changes bit 1, which is channel 9. On a node with 12 lines,
    // bits 4 to 7 of that group emit nothing.
    for (unsigned int bit = 0; bit < 8; ++bit)
        if (((changed >> bit) & 1u) != 0 && 8 * group + bit < lines)
            io.emitChannelEvent(static_cast<unsigned short>(8 * group + bit), EVENT_OUTPUT_CHANGED);
}

} // namespace Orx
