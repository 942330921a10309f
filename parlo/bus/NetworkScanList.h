// The devices a network scan found: device type and node id of each, in the
// order they were found, with a look-up by node id.
#pragma once

#include "parlo/bus/NodeIdList.h"
#include "parlo/common/DeviceTypeObject.h"
#include "parlo/parlo_export.h"

#include <vector>

namespace Zub {

class CNetworkScanListEntry
{
public:
    CNetworkScanListEntry(unsigned int deviceType, unsigned char nodeId) : m_deviceType(deviceType), m_nodeId(nodeId) {}

    CDeviceTypeObject deviceType() const { return CDeviceTypeObject(m_deviceType); }
    unsigned char nodeId() const { return m_nodeId; }

private:
    unsigned int m_deviceType;
    unsigned char m_nodeId;
};

// Told about each probed node id and whether a device answered there.
class INetworkScanEventHandler
{
public:
    virtual void handleScanEvent(unsigned char nodeId, bool found) = 0;

protected:
    ~INetworkScanEventHandler() = default;
};

class PARLO_EXPORT CNetworkScanList
{
public:
    CNetworkScanList();
    virtual ~CNetworkScanList();

    // A node id added again replaces its earlier entry.
    bool addDevice(unsigned int deviceType, unsigned char nodeId);
    CNetworkScanListEntry* find(unsigned char nodeId) const;
    bool removeDevice(unsigned char nodeId);
    void clear();
    int count() const;
    unsigned short getNoOfDevices() const;
    // Position in adding order; std::out_of_range at or beyond the count.
    CNetworkScanListEntry* at(unsigned char position);
    const CNetworkScanListEntry* at(unsigned char position) const;
    CNetworkScanListEntry* operator[](unsigned char position) { return at(position); }
    const CNetworkScanListEntry* operator[](unsigned char position) const { return at(position); }
    const INodeIdList* getNodeIdList() const;

private:
    std::vector<CNetworkScanListEntry> m_entries;
    // Position + 1 of each node id's entry, 0 for none.
    std::vector<unsigned short> m_lookup;
    CNodeIdListBitfield m_nodeIds;

    void rebuildLookup();
};

} // namespace Zub
