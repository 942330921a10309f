/*
 * Maps objects into a frame that carries one channel at a time, and copies values between such
 * frames and the per-channel entries of the process data image. After construction, objects are
 * added only by mapChannelProcessData, which readMappingFromDev feeds from the node's own mapping;
 * writeMultiplexedConfiguration sends the result to the node. The entry count and the next free
 * byte advance together under the image lock, so a copy made under that lock meets whole objects
 * only. SDO transfers run outside the lock.
 */
#include "parlo/driver/ds301/KsVarioChannelMultiplexedPDO.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds301/KsVarioMappingEntry.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/pdo/PdoDataAccess.h"
#include "parlo/pdo/PdoHost.h"
#include "zub/ErrorCodes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Zub {

namespace {

constexpr unsigned char FRAME_BYTES = 8;
constexpr unsigned char CHANNEL_VALUE_BYTES = 2;
// Whichever entry size the image holds, copies stay inside this scratch.
constexpr unsigned char SCRATCH_BYTES = 2 * FRAME_BYTES;

} // namespace

CKsVarioChannelMultiplexedPDO::CKsVarioChannelMultiplexedPDO(IPdoHost* host, ePdoType type, unsigned char pdoNumber,
                                                             unsigned char channels)
    : IPDO(host, type, PDO_TRANSMISSION_EVENT_MANUFACTURER, pdoNumber)
    , m_channels(channels)
{
    PARLO_CHECK(channels <= 30, "NoOfChannels <= CKsVarioCtrl::ChannelsMax");
    // Entry 0 is the channel field in bytes 0 and 1. Objects therefore start at position 1 and
    // byte 2, which is why the loops over objects begin at 1.
    m_entries[0] = new CKsVarioMappingEntry(CHANNEL_FIELD_INDEX, 0, CHANNEL_FIELD_SIZE);
    m_mappedObjCnt = 1;
    m_mappingEntryStart = CHANNEL_FIELD_SIZE;
}

CKsVarioChannelMultiplexedPDO::~CKsVarioChannelMultiplexedPDO()
{
    for (CKsVarioMappingEntry*& entry : m_entries) {
        delete entry;
        entry = nullptr;
    }
}

int CKsVarioChannelMultiplexedPDO::mapProcessData(unsigned char dataBytes, unsigned short index, unsigned char)
{
    return mapChannelProcessData(dataBytes, index);
}

IMappingEntry* CKsVarioChannelMultiplexedPDO::mappingEntry(unsigned char position)
{
    return channelMappingEntry(position);
}

CKsVarioMappingEntry* CKsVarioChannelMultiplexedPDO::channelMappingEntry(unsigned char position) const
{
    // The lock is taken here even when a caller already holds it, so it has to be recursive. The
    // pointer stays valid after the lock is released, because stored entries are deleted only by
    // the destructor.
    CPdoDataAccess access(m_host);
    return position < m_mappedObjCnt && position < MAX_MAPPING_ENTRIES ? m_entries[position] : nullptr;
}

int CKsVarioChannelMultiplexedPDO::mapChannelProcessData(unsigned char dataBytes, unsigned short index)
{
    PARLO_CHECK(dataBytes <= 7 && dataBytes > 0, "DataBytes <= 7 && DataBytes > 0");
    if (!PARLO_CHECK(m_host != nullptr, "pLogicalDevice"))
        return -ZUB_ERR_EINVAL;
    CKsVarioMappingEntry* entry = nullptr;
    unsigned char position = 0;
    {
        // Room in the frame and in the entries: beyond them a send would
        // write past the frame's eight bytes.
        CPdoDataAccess access(m_host);
        // A 4-byte object first takes bytes 2 to 5; a second one would need 6 + 4 = 10 bytes and
        // is refused. 16-bit objects fit at 2, 4 and 6.
        if (m_mappedObjCnt >= MAX_MAPPING_ENTRIES || m_mappingEntryStart + dataBytes > FRAME_BYTES)
            return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_SDO_PDO_LENGTH);
        position = m_mappedObjCnt;
        // Until it is stored in m_entries the entry belongs to this method, and each failure below
        // must delete it. Copies running meanwhile do not see it, as the count has not moved.
        entry = new CKsVarioMappingEntry(index, m_mappingEntryStart, dataBytes);
        for (unsigned int channel = 1; channel <= m_channels; ++channel) {
            IPdoProcessData* data = m_host->pdoProcessData(dataBytes, index, static_cast<unsigned char>(channel),
                                                           m_type == RX_PDO);
            auto* channelEntry = dynamic_cast<CProcessDataEntry*>(data);
            // Null is added too, so that the position within the entry stays the sub-index minus
            // 1.
            entry->addChannelEntry(channelEntry);
            // From here on a write to the channel reaches this PDO, even while the values are
            // still being read.
            if (channelEntry != nullptr)
                channelEntry->setWriteListener(this);
        }
    }
    // The current values by SDO, without the image lock: the answers come
    // on the thread that delivers received frames.
    std::vector<unsigned char> values(static_cast<std::size_t>(m_channels) * CHANNEL_VALUE_BYTES);
    for (unsigned int channel = 1; channel <= m_channels; ++channel) {
        // Values are collected first, two bytes per channel (channel 3 at byte 4), and go into the
        // image only after the last read. A failure at any channel thus leaves the image values as
        // they were.
        const int result = m_host->readObjDicEntry(&values[(channel - 1) * CHANNEL_VALUE_BYTES], CHANNEL_VALUE_BYTES,
                                                   index, static_cast<unsigned char>(channel), ENDIAN_INSENSITIVE);
        if (result < 0) {
            delete entry;
            return PARLO_REPORT_ERROR("Return code ", result);
        }
    }
    CPdoDataAccess access(m_host);
    // Mappings are made one at a time during set-up; another one in between
    // would have taken this entry's place.
    if (m_mappedObjCnt != position || entry->byteOffset() != m_mappingEntryStart) {
        delete entry;
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_SDO_PDO_LENGTH);
    }
    // Counted from 0 here, from 1 in the loops above: channel 0 is sub-index 1.
    for (unsigned char channel = 0; channel < m_channels; ++channel) {
        CProcessDataEntry* channelEntry = entry->channelEntry(channel);
        if (channelEntry == nullptr)
            continue;
        unsigned char scratch[SCRATCH_BYTES] = {};
        std::memcpy(scratch, &values[channel * CHANNEL_VALUE_BYTES], CHANNEL_VALUE_BYTES);
        channelEntry->writeReceivedProcessData(scratch);
    }
    m_entries[position] = entry;
    ++m_mappedObjCnt;
    m_mappingEntryStart = static_cast<unsigned char>(m_mappingEntryStart + dataBytes);
    return 0;
}

int CKsVarioChannelMultiplexedPDO::readMappingFromDev()
{
    const unsigned short mappingIndex = objDicIndexMapping();
    const int count = readNoOfMappedObjects(mappingIndex);
    if (count < 0)
        return PARLO_REPORT_ERROR("Return code ", count);
    // Sub-index 1 holds the channel field, so reading starts at sub-index 2: a count of 3 reads
    // sub-indices 2 and 3, a count of 0 or 1 reads nothing. Objects are appended to those already
    // mapped, and those mapped before a failure stay.
    for (int position = 1; position < count; ++position) {
        unsigned int mapping = 0;
        int result = m_host->readObjDicEntry(&mapping, sizeof mapping, mappingIndex,
                                             static_cast<unsigned char>(position + 1), ENDIAN_CANOPEN);
        if (result < 0) {
            PARLO_REPORT_ERROR("Return code ", result);
            return PARLO_REPORT_ERROR("Return code ", result);
        }
        if (getObjDicIdxFromMapping(mapping) == CHANNEL_FIELD_INDEX)
            continue;
        // The mapping gives its length in bits: 16 / 8 = 2 bytes. Its sub-index is dropped,
        // because the object is mapped for every channel.
        result = mapChannelProcessData(static_cast<unsigned char>((getLenFromMapping(mapping) / 8) & 0x1F),
                                       getObjDicIdxFromMapping(mapping));
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

int CKsVarioChannelMultiplexedPDO::writeCommParamExtras(ICfgWriter*, bool&)
{
    // Nothing to add by default; a derived PDO can write further communication parameters here,
    // before the mapping is disabled.
    return 0;
}

int CKsVarioChannelMultiplexedPDO::writeMultiplexedConfiguration(ICfgWriter* writer, bool& changed)
{
    if (!hasUsableCobId())
        // Its identifier belongs to another service of the node.
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_EINVAL);
    std::vector<unsigned int> mappings;
    {
        // The values are copied so that the SDO writes below need not hold the image lock.
        CPdoDataAccess access(m_host);
        for (unsigned char position = 1; position < m_mappedObjCnt && position < MAX_MAPPING_ENTRIES; ++position)
            mappings.push_back(m_entries[position]->mappingValue());
    }
    // The first failure skips the remaining steps. The order matters: CANopen nodes take new
    // mapping entries only while the mapping is disabled, and the entry count written last enables
    // it again.
    int result = writeCOBID(writer, changed);
    if (result >= 0)
        result = writeTransmissionType(writer, changed);
    if (result >= 0)
        result = writeCommParamExtras(writer, changed);
    if (result >= 0)
        result = writePdoMappingDisabled(writer);
    if (result >= 0)
        result = writeMappingEntry(CHANNEL_FIELD_MAPPING, 0, writer, changed);
    for (std::size_t i = 0; i < mappings.size() && result >= 0; ++i)
        result = writeMappingEntry(mappings[i], static_cast<unsigned char>(i + 1), writer, changed);
    // The channel field counts as an entry: two objects give 3.
    if (result >= 0)
        result = writeNoOfMappingEntries(static_cast<unsigned char>(mappings.size() + 1), writer, changed);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return result;
}

void CKsVarioChannelMultiplexedPDO::copyFrameToChannel(const uCANMsgData& data, unsigned char channel,
                                                       unsigned char position)
{
    CKsVarioMappingEntry* entry = position < m_mappedObjCnt && position < MAX_MAPPING_ENTRIES ? m_entries[position]
                                                                                             : nullptr;
    CProcessDataEntry* channelEntry = entry != nullptr ? entry->channelEntry(channel) : nullptr;
    if (channelEntry == nullptr || entry->byteOffset() >= FRAME_BYTES)
        return;
    // The entry gets a bare pointer without a length. The zeroed bytes behind the frame keep a
    // wide entry inside the buffer: from offset 6 there are still 10 bytes to read.
    unsigned char scratch[SCRATCH_BYTES] = {};
    std::memcpy(scratch, data.bytes, FRAME_BYTES);
    channelEntry->writeReceivedProcessData(scratch + entry->byteOffset());
}

void CKsVarioChannelMultiplexedPDO::copyChannelToFrame(unsigned char channel, uCANMsgData& data) const
{
    // Only bytes of mapped objects are overwritten; the channel field and unmapped bytes stay as
    // the caller set them.
    for (unsigned char position = 1; position < m_mappedObjCnt && position < MAX_MAPPING_ENTRIES; ++position) {
        const CKsVarioMappingEntry* entry = m_entries[position];
        const CProcessDataEntry* channelEntry = entry->channelEntry(channel);
        if (channelEntry == nullptr || entry->byteOffset() >= FRAME_BYTES)
            continue;
        // An entry wider than the rest of the frame is cut: 4 bytes at offset 6 copy only 2.
        const unsigned int size = std::min<unsigned int>(channelEntry->getDataSize(),
                                                         FRAME_BYTES - entry->byteOffset());
        std::memcpy(data.bytes + entry->byteOffset(), channelEntry->data(), size);
    }
}

bool CKsVarioChannelMultiplexedPDO::channelHolds(unsigned char channel, const uCANMsgData& data) const
{
    // Starting from the frame itself makes the channel field and unmapped bytes equal, so only the
    // mapped values decide.
    uCANMsgData current = data;
    copyChannelToFrame(channel, current);
    return current.qword == data.qword;
}

} // namespace Zub
