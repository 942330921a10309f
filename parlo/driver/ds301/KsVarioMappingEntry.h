// One object mapped into a KS Vario channel-multiplexed PDO: its mapping
// value (index << 16 | 0110h), its place and size in the frame, and one
// process data entry per channel, in channel order (the entries belong to
// the node's process data image).
#pragma once

#include "parlo/pdo/MappingEntry.h"

#include <vector>

namespace Zub {

class CProcessDataEntry;

class PARLO_EXPORT CKsVarioMappingEntry : public IMappingEntry
{
public:
    CKsVarioMappingEntry(unsigned short index, unsigned char startByte, unsigned char dataSize);

    unsigned short objDicIndex() const { return static_cast<unsigned short>(m_mapping >> 16); }
    unsigned char dataSize() const { return m_dataSize; }

    void addChannelEntry(CProcessDataEntry* entry) { m_channelEntries.push_back(entry); }
    // Null for a channel without an entry.
    CProcessDataEntry* channelEntry(unsigned char channel) const
    {
        return channel < m_channelEntries.size() ? m_channelEntries[channel] : nullptr;
    }
    const std::vector<CProcessDataEntry*>& channelEntries() const { return m_channelEntries; }

private:
    unsigned char m_dataSize;
    std::vector<CProcessDataEntry*> m_channelEntries;
};

} // namespace Zub
