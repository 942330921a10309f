/*
 * Gives each distinct node of a node-id list its own set of entries and fills the sets by SDO. The
 * constructor walks the list once to create the sets, addEntryToScan can extend one, and scan
 * walks the list again and reads entry by entry. The list is not owned and must stay alive as long
 * as scan is called.
 */
#include "parlo/objdic/RemoteObjDicScanList.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/NodeIdList.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/sdo/SDOClient.h"
#include "parlo/sdo/SdoClientTakeover.h"
#include "zub/ErrorCodes.h"

namespace Zub {

CObjDicScanListEntry::CObjDicScanListEntry(unsigned char nodeId, CRemoteObjDicEntryList* entryTemplate)
    : m_entries(new CRemoteObjDicEntryList)
    , m_nodeId(nodeId)
{
    if (entryTemplate == nullptr)
        return;
    // A buffer the template entry owns is duplicated, but copies of an entry on a caller's buffer
    // share that buffer across the nodes.
    for (unsigned int i = 0; i < entryTemplate->count(); ++i)
        m_entries->add(new CRemoteObjDicEntry(*entryTemplate->getItem(i)));
}

CObjDicScanListEntry::~CObjDicScanListEntry()
{
    delete m_entries;
}

CRemoteObjDicScanList::CRemoteObjDicScanList(CRemoteObjDicEntryList* entryTemplate, INodeIdList* nodes)
    : m_nodes(nodes)
{
    build(entryTemplate);
}

CRemoteObjDicScanList::CRemoteObjDicScanList(INodeIdList* nodes)
    : m_nodes(nodes)
{
    build(nullptr);
}

CRemoteObjDicScanList::~CRemoteObjDicScanList()
{
    for (CObjDicScanListEntry* entry : m_ordered)
        delete entry;
}

void CRemoteObjDicScanList::build(CRemoteObjDicEntryList* entryTemplate)
{
    if (m_nodes == nullptr)
        return;
    for (short id = m_nodes->getFirstId(); id >= 0; id = m_nodes->getNextId()) {
        const unsigned char nodeId = static_cast<unsigned char>(id);
        // An id listed twice gets one set.
        if (m_byNode.count(nodeId) != 0)
            continue;
        auto* entry = new CObjDicScanListEntry(nodeId, entryTemplate);
        m_byNode[nodeId] = entry;
        m_ordered.push_back(entry);
    }
}

bool CRemoteObjDicScanList::addEntryToScan(unsigned char nodeId, CRemoteObjDicEntry* entry)
{
    const auto it = m_byNode.find(nodeId);
    if (it == m_byNode.end() || entry == nullptr)
        return false;
    // The scan fills this copy, not the caller's entry; the value is fetched through
    // getScannedEntriesFromNode.
    it->second->getScannedEntries()->add(new CRemoteObjDicEntry(*entry));
    return true;
}

CRemoteObjDicEntryList* CRemoteObjDicScanList::getScannedEntriesFromNode(unsigned char nodeId) const
{
    const auto it = m_byNode.find(nodeId);
    return it == m_byNode.end() ? nullptr : it->second->getScannedEntries();
}

int CRemoteObjDicScanList::scan(CCANopenBus* bus, unsigned int transferTimeoutMs)
{
    // Nothing to read counts as success, even without a bus.
    if (m_nodes == nullptr || m_nodes->size() == 0)
        return 0;
    if (bus == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    for (short id = m_nodes->getFirstId(); id >= 0; id = m_nodes->getNextId()) {
        CRemoteObjDicEntryList* entries = getScannedEntriesFromNode(static_cast<unsigned char>(id));
        // An id that joined the list after construction has no set and is skipped.
        if (entries == nullptr)
            continue;
        CSDOClient client(static_cast<unsigned char>(id), transferTimeoutMs);
        // Lasts for one node's reads; declared after the client, it is destroyed before it.
        CSdoClientTakeover takeover(*bus, client);
        for (unsigned int i = 0; i < entries->count(); ++i) {
            const int result = client.readObjDicEntry(*entries->getItem(i), true);
            // Entries read so far keep their values; the remaining ones are not requested.
            if (result != 0)
                return result;
        }
    }
    return 0;
}

} // namespace Zub
