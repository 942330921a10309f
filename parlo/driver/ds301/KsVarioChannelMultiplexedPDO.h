// A PDO of a KS Vario controller that carries one channel per frame: byte 0
// names the channel (0-based channel + 1), byte 1 belongs to that field, the
// rest holds the channel's values of the mapped objects. The mapping starts
// with the channel field (2FFE0010h) and takes at most three more objects,
// each with one process data entry per channel. The device marks such a PDO
// by index 2FFEh in sub 1 of its mapping.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/device/ProcessDataEntry.h"
#include "parlo/pdo/PDO.h"

namespace Zub {

class CKsVarioMappingEntry;

class PARLO_EXPORT CKsVarioChannelMultiplexedPDO : public IPDO, public CProcessDataEntry::IWriteListener
{
public:
    static constexpr unsigned short CHANNEL_FIELD_INDEX = 0x2FFE;
    static constexpr unsigned int CHANNEL_FIELD_MAPPING = 0x2FFE0010;
    static constexpr unsigned char CHANNEL_FIELD_SIZE = 2;
    // The channel field and three 16-bit objects fill the 8-byte frame.
    static constexpr unsigned char MAX_MAPPING_ENTRIES = 4;

    // Transmission type 254, the default COB-ID; the channel field as entry 0.
    CKsVarioChannelMultiplexedPDO(IPdoHost* host, ePdoType type, unsigned char pdoNumber, unsigned char channels);
    ~CKsVarioChannelMultiplexedPDO() override;

    // The object for every channel; the sub-index is the channel's, so the
    // one given is ignored.
    int mapProcessData(unsigned char dataBytes, unsigned short index, unsigned char subIndex) override;
    // The device's mapping from sub 2 on (the channel field is known);
    // -1038 for a mapping the PDO cannot hold, nothing stored beyond it.
    int readMappingFromDev() override;
    // Null at or beyond the entry count.
    IMappingEntry* mappingEntry(unsigned char position) override;

    // Takes each channel's image entry of the object (output entries for an
    // RxPDO, input entries for a TxPDO), reads each channel's value by SDO
    // into it, then maps it. -1038 for an object that would pass the frame's
    // eighth byte or a fifth entry; a failed read is returned with the
    // object left out (its image entries stay).
    virtual int mapChannelProcessData(unsigned char dataBytes, unsigned short index);

    unsigned char channelCount() const { return m_channels; }
    CKsVarioMappingEntry* channelMappingEntry(unsigned char position) const;

protected:
    // The configuration as the device takes it: COB-ID, transmission type,
    // what extras adds, mapping disabled, the channel field, the objects and
    // the entry count; each failure reported and returned.
    int writeMultiplexedConfiguration(ICfgWriter* writer, bool& changed);
    virtual int writeCommParamExtras(ICfgWriter* writer, bool& changed);
    // The values of a channel from a frame into the channel's entries,
    // entry by entry; callers hold the image lock and check the channel.
    void copyFrameToChannel(const uCANMsgData& data, unsigned char channel, unsigned char position);
    // A channel's values into the frame's bytes; callers hold the image lock.
    void copyChannelToFrame(unsigned char channel, uCANMsgData& data) const;
    // Whether the channel's entries still hold the frame's bytes.
    bool channelHolds(unsigned char channel, const uCANMsgData& data) const;

private:
    unsigned char m_channels;
    CKsVarioMappingEntry* m_entries[MAX_MAPPING_ENTRIES] = {};
};

} // namespace Zub
