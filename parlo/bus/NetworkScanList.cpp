/*
 * Keeps the devices of a network scan in three structures that must agree: the entries in adding
 * order, a table from node id to entry position, and a set of the ids present. Adding a new id
 * extends all three, while a known id only has its entry overwritten in place; removing and
 * clearing rebuild the table from the entries. Finding a node takes one table access and no
 * search. The pointers handed out point into the entry vector, so adding, removing or clearing can
 * invalidate them.
 */
#include "parlo/bus/NetworkScanList.h"

#include "parlo/common/StackDiag.h"

#include <stdexcept>

namespace Zub {

namespace {
constexpr unsigned int kIdCount = 128;
}

CNetworkScanList::CNetworkScanList() : m_lookup(kIdCount, 0)
{
}

CNetworkScanList::~CNetworkScanList() = default;

bool CNetworkScanList::addDevice(unsigned int deviceType, unsigned char nodeId)
{
    if (!PARLO_CHECK(nodeId < kIdCount, "nodeId < 128"))
        return false;
    // One entry per node id: a second scan result replaces the first.
    if (m_lookup[nodeId] != 0) {
        m_entries[m_lookup[nodeId] - 1] = CNetworkScanListEntry(deviceType, nodeId);
        return true;
    }
    m_nodeIds.addId(nodeId);
    m_entries.emplace_back(deviceType, nodeId);
    // Taken after the append, so the size is already position + 1: if node 5 comes first it stores
    // 1, and find(5) reads entry 0.
    m_lookup[nodeId] = static_cast<unsigned short>(m_entries.size());
    return true;
}

CNetworkScanListEntry* CNetworkScanList::find(unsigned char nodeId) const
{
    if (nodeId >= kIdCount || m_lookup[nodeId] == 0)
        return nullptr;
    return const_cast<CNetworkScanListEntry*>(&m_entries[m_lookup[nodeId] - 1]);
}

bool CNetworkScanList::removeDevice(unsigned char nodeId)
{
    if (nodeId >= kIdCount)
        return false;
    m_nodeIds.removeId(nodeId);
    if (m_lookup[nodeId] == 0)
        return false;
    m_entries.erase(m_entries.begin() + (m_lookup[nodeId] - 1));
    // The erase moved each later entry down one place, so their table values are one too high
    // until this has run.
    rebuildLookup();
    return true;
}

void CNetworkScanList::clear()
{
    m_entries.clear();
    rebuildLookup();
    m_nodeIds.clear();
}

int CNetworkScanList::count() const
{
    return static_cast<int>(m_entries.size());
}

unsigned short CNetworkScanList::getNoOfDevices() const
{
    return static_cast<unsigned short>(m_entries.size());
}

CNetworkScanListEntry* CNetworkScanList::at(unsigned char position)
{
    if (position >= m_entries.size())
        throw std::out_of_range("network scan list position out of range");
    return &m_entries[position];
}

const CNetworkScanListEntry* CNetworkScanList::at(unsigned char position) const
{
    if (position >= m_entries.size())
        throw std::out_of_range("network scan list position out of range");
    return &m_entries[position];
}

const INodeIdList* CNetworkScanList::getNodeIdList() const
{
    // Iterating is not const in the interface, so a caller with this pointer walks a copy made
    // with getNodeIdBitfield.
    return &m_nodeIds;
}

void CNetworkScanList::rebuildLookup()
{
    std::fill(m_lookup.begin(), m_lookup.end(), 0);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_lookup[m_entries[i].nodeId()] = static_cast<unsigned short>(i + 1);
}

} // namespace Zub
