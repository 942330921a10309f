// What a network scan found: one entry (device type, node id) per answering
// node in the order found, a look-up by node id and the set of their ids; and
// the callback that hears of each scanned id.
#pragma once

#include "parlo/bus/NodeIdList.h"
#include "parlo/common/DeviceTypeObject.h"
#include "parlo/parlo_export.h"

#include <map>
#include <vector>

namespace Zub {

class PARLO_EXPORT CNetworkScanListEntry
{
public:
    CNetworkScanListEntry(unsigned int deviceType = 0, unsigned char nodeId = 0)
        : m_deviceType(deviceType), m_nodeId(nodeId) {}
    CDeviceTypeObject deviceType() const { return CDeviceTypeObject(m_deviceType); }
    unsigned char nodeId() const { return m_nodeId; }

private:
    unsigned int m_deviceType;
    unsigned char m_nodeId;
};

class PARLO_EXPORT INetworkScanEventHandler
{
public:
    virtual ~INetworkScanEventHandler() = default;
    // The node id scanned and whether a device answered there.
    virtual void handleScanEvent(unsigned char nodeId, bool found) = 0;
};

class PARLO_EXPORT CNetworkScanList
{
public:
    CNetworkScanList();
    virtual ~CNetworkScanList();

    // A node id added again replaces its entry in place.
    bool addDevice(unsigned int deviceType, unsigned char nodeId);
    CNetworkScanListEntry* find(unsigned char nodeId) const;
    bool removeDevice(unsigned char nodeId);
    void clear();
    int count() const { return static_cast<int>(m_entries.size()); }
    unsigned short getNoOfDevices() const { return static_cast<unsigned short>(m_entries.size()); }
    // Throws std::out_of_range at or beyond the number of entries.
    CNetworkScanListEntry* at(unsigned char position);
    const CNetworkScanListEntry* at(unsigned char position) const;
    CNetworkScanListEntry* operator[](unsigned char position) { return at(position); }
    const CNetworkScanListEntry* operator[](unsigned char position) const { return at(position); }
    const INodeIdList* getNodeIdList() const { return &m_nodeIds; }

private:
    std::vector<CNetworkScanListEntry> m_entries;
    std::map<unsigned char, std::size_t> m_byNode;
    CNodeIdListBitfield m_nodeIds;
};

} // namespace Zub
