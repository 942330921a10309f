// Reads one set of object-dictionary entries from each node of a node-id list
// in one call: every node keeps copies of the entries, filled by scan().
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/sdo/SDOClient.h"

#include <map>
#include <vector>

namespace Zub {

class CCANopenBus;
class CRemoteObjDicEntry;
class CRemoteObjDicEntryList;
class INodeIdList;

class PARLO_EXPORT CObjDicScanListEntry
{
public:
    // Copies every entry of the template (which may be null).
    CObjDicScanListEntry(unsigned char nodeId, CRemoteObjDicEntryList* entryTemplate);
    virtual ~CObjDicScanListEntry();
    CObjDicScanListEntry(const CObjDicScanListEntry&) = delete;
    CObjDicScanListEntry& operator=(const CObjDicScanListEntry&) = delete;

    unsigned char getNodeId() const { return m_nodeId; }
    CRemoteObjDicEntryList* getScannedEntries() const { return m_entries; }

private:
    CRemoteObjDicEntryList* m_entries;
    unsigned char m_nodeId;
};

class PARLO_EXPORT CRemoteObjDicScanList
{
public:
    CRemoteObjDicScanList(CRemoteObjDicEntryList* entryTemplate, INodeIdList* nodes);
    explicit CRemoteObjDicScanList(INodeIdList* nodes);
    virtual ~CRemoteObjDicScanList();
    CRemoteObjDicScanList(const CRemoteObjDicScanList&) = delete;
    CRemoteObjDicScanList& operator=(const CRemoteObjDicScanList&) = delete;

    bool addEntryToScan(unsigned char nodeId, CRemoteObjDicEntry* entry);
    CRemoteObjDicEntryList* getScannedEntriesFromNode(unsigned char nodeId) const;
    CObjDicScanListEntry& operator[](unsigned int index) { return *m_ordered.at(index); }
    unsigned short size() const { return static_cast<unsigned short>(m_ordered.size()); }
    // Reads every node's entries by SDO, each upload waiting up to
    // transferTimeoutMs for its answer; the first failure ends the scan.
    int scan(CCANopenBus* bus, unsigned int transferTimeoutMs = CSDOClient::TRANSFER_TIMEOUT_DEFAULT);

private:
    void build(CRemoteObjDicEntryList* entryTemplate);

    INodeIdList* m_nodes;
    std::map<unsigned char, CObjDicScanListEntry*> m_byNode;
    std::vector<CObjDicScanListEntry*> m_ordered;
};

} // namespace Zub
