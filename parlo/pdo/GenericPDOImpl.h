// The common PDO implementation: up to eight mapping entries laid out without
// gaps in the order they are mapped, and the mapping read from the node.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/pdo/PDO.h"

namespace Zub {

class CMappingEntry;

class PARLO_EXPORT CGenericPDOImpl : public IPDO
{
public:
    CGenericPDOImpl(IPdoHost* host, ePdoType type, unsigned char transmissionType, unsigned char pdoNumber);
    ~CGenericPDOImpl() override;

    // Takes the image entry of the object and appends a mapping entry for it.
    // A size outside 1..8 or beyond the free bytes, or a ninth entry, is
    // reported and refused with -1038; nothing is stored then.
    int mapProcessData(unsigned char dataBytes, unsigned short index, unsigned char subIndex) override;
    IMappingEntry* mappingEntry(unsigned char position) override;
    CMappingEntry* mappedEntry(unsigned char position) const;

protected:
    // Reads the node's mapping; a node reporting more than eight entries, or
    // entries that do not fit the eight bytes, gives -1038 and nothing beyond.
    int readMappingFromDev() override;
    int readMappingEntryFromDev(unsigned char position);
    int writeMappingEntries(ICfgWriter* writer, bool& changed, unsigned char first, unsigned char count);
    // The configuration both kinds of remote PDO write, each failing step
    // reported and ending it: invalid, transmission type, the extras of the
    // kind, mapping disabled, the entries, their count, valid. A PDO without
    // a usable COB-ID writes nothing and gets -22. Nodes that keep their own
    // transmission type are configured without it.
    enum eTransmissionTypeWrite { WITH_TRANSMISSION_TYPE, WITHOUT_TRANSMISSION_TYPE };
    int writeConfiguration(ICfgWriter* writer, bool& changed,
                           eTransmissionTypeWrite typeWrite = WITH_TRANSMISSION_TYPE);
    virtual int writeCommParamExtras(ICfgWriter* writer, bool& changed);
    // Length bytes of a frame's data from the offset, only inside the eight,
    // under the node's data-access lock.
    void copyFrameData(const uCANMsgData& data, void* buffer, unsigned char offset, unsigned char length) const;

    CMappingEntry* m_mappingEntries[MAX_MAPPED_OBJECTS] = {};
};

} // namespace Zub
