#include "parlo/bus/NetworkScanList.h"

#include "parlo/common/StackDiag.h"

#include <stdexcept>

namespace Zub {

CNetworkScanList::CNetworkScanList() = default;
CNetworkScanList::~CNetworkScanList() = default;

bool CNetworkScanList::addDevice(unsigned int deviceType, unsigned char nodeId)
{
    if (!PARLO_CHECK(nodeId < 128, "nodeId < 128"))
        return false;
    m_nodeIds.addId(nodeId);
    const auto it = m_byNode.find(nodeId);
    if (it != m_byNode.end()) {
        m_entries[it->second] = CNetworkScanListEntry(deviceType, nodeId);
        return true;
    }
    m_entries.emplace_back(deviceType, nodeId);
    m_byNode[nodeId] = m_entries.size() - 1;
    return true;
}

CNetworkScanListEntry* CNetworkScanList::find(unsigned char nodeId) const
{
    const auto it = m_byNode.find(nodeId);
    return it == m_byNode.end() ? nullptr : const_cast<CNetworkScanListEntry*>(&m_entries[it->second]);
}

bool CNetworkScanList::removeDevice(unsigned char nodeId)
{
    m_nodeIds.removeId(nodeId);
    const auto it = m_byNode.find(nodeId);
    if (it == m_byNode.end())
        return false;
    const std::size_t position = it->second;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
    m_byNode.erase(it);
    for (auto& filed : m_byNode)
        if (filed.second > position)
            --filed.second;
    return true;
}

void CNetworkScanList::clear()
{
    m_entries.clear();
    m_byNode.clear();
    m_nodeIds.clear();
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

} // namespace Zub
