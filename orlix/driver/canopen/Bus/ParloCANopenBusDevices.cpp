// Attaching drivers to the CANopen bus and initialising their nodes when the
// bus connects: presence, identity, the drivers' PDO configuration and preset
// entries, then the node's communication parameters and supervision.
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus_p.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/common/DeviceTypeObject.h"
#include "parlo/device/IdentityObject.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/PreopSdoTimeout.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/master/CANopenMaster.h"
#include "zub/ErrorCodes.h"
#include "zub/Guard.h"

#include <log4cplus/loggingmacros.h>

#include <sstream>
#include <stdexcept>

namespace Orx {

namespace pt = boost::property_tree;

namespace {

// SDO protocol timed out: nobody answers under that node id.
constexpr int NODE_ABSENT = -1027;

// Read as std::stoll reads base 16 ("0x" allowed); no digits or out of the
// 64-bit range count as 0. Compared as 32-bit values.
std::uint32_t hexValue(const boost::optional<std::string>& text)
{
    // No attribute and no usable digits give the same 0, which verifyDevice takes as "no identity
    // configured".
    if (!text)
        return 0;
    try {
        // Parsing stops at the first character that is no hex digit, and the cast keeps the low 32
        // bits: "1Fh" gives 0x1F, "0x100000002" gives 2, "-1" gives 0xFFFFFFFF.
        return static_cast<std::uint32_t>(std::stoll(*text, nullptr, 16));
    } catch (const std::logic_error&) {
        // Both exceptions std::stoll throws, invalid_argument and out_of_range, derive from
        // logic_error.
        return 0;
    }
}

// The node id comes in as unsigned int so that it prints as a number; an unsigned char would print
// as a character.
std::string identityMismatchText(unsigned int nodeId, const std::string& deviceName, std::uint32_t vendorId,
                                 std::uint32_t productCode, const Zub::CIdentityObject& detected)
{
    std::ostringstream text;
    // Stream flags persist: std::dec holds for the node id, and the one std::hex covers all four
    // ids after it. A product code of 255 therefore reads "ff", without the 0x prefix.
    text << std::nouppercase << "Wrong device detected. Device type of node " << std::dec << nodeId << " ("
         << deviceName << ") "
         << " does not match the device type in the device configuration file.\n\n"
         << "Expected device: Vendor ID: 0x" << std::hex << vendorId << "  Product code: " << productCode << "\n"
         << "Detected device: Vendor ID: 0x" << detected.vendorId() << "  Product code: " << detected.productCode();
    return text.str();
}

// Null both for a missing logical device and for one without a node, so callers need a single
// check.
Zub::CRemoteDevice* nodeOf(Zub::CLogicalDevice* logicalDevice)
{
    return logicalDevice != nullptr ? logicalDevice->CANopenNode() : nullptr;
}

} // namespace

void CParloCANopenBus::addDevice(IDeviceInterface* device)
{
    CNullPointerException::throwIfNull(device, "Passed in a null device for bus " + d->name);
    auto* canopenDevice = dynamic_cast<ICANopenDeviceInterface*>(device);
    if (canopenDevice == nullptr)
        CANopenThrow::configuration("Device " + device->getName() + " is no CANopen device and cannot be added to bus " +
                                    d->name);
    // A driver must have its logical device and node before it is added; both maps are keyed from
    // them.
    Zub::CLogicalDevice* logicalDevice = canopenDevice->getCANopenDevice();
    Zub::CRemoteDevice* node = nodeOf(logicalDevice);
    if (node == nullptr)
        CANopenThrow::configuration("Device " + device->getName() + " has no CANopen node on bus " + d->name);
    const unsigned char nodeId = node->getNodeId();

    bool registered = false;
    {
        Zub::CGuard guard(d->mapLock);
        const auto entry = d->nodeMap.find(nodeId);
        if (entry != d->nodeMap.end()) {
            // Several drivers may share a node id as long as they share the node object. A second
            // driver on node 5 adds just its logical device entry; a different node object with id
            // 5 is refused before either map has changed.
            if (entry->second.node != node)
                CANopenThrow::configuration("Node ID " + std::to_string(nodeId) + " already registered to bus " +
                                            d->name);
            registered = true;
        }
        d->logicalDeviceMap.emplace(logicalDevice, device);
    }
    if (!registered) {
        try {
            // The master is called without the map lock. The node enters nodeMap only once the
            // master has accepted it, so a failed attach leaves no node entry behind.
            d->attachDeviceToPrivateBus(*node);
        } catch (...) {
            // Takes back the logical device entry made above; the caller then gets the original
            // exception.
            forgetDevice(device);
            throw;
        }
        Zub::CGuard guard(d->mapLock);
        // The first driver of a node is the one stored here, and the node's events are reported
        // for that device.
        d->nodeMap.emplace(nodeId, ParloCANopenBusPrivate::NodeEntry{device, node});
        LOG4CPLUS_INFO(cfgLogger(), "NodeId " << unsigned(nodeId) << " added to CParloCANopenBus " << d->name);
    }
    // Reached only when both maps and the master hold the device, so the base class does not list
    // one whose attach failed.
    IBus::addDevice(device);
}

void CParloCANopenBus::removeDevice(IDeviceInterface* device)
{
    if (device == nullptr) {
        LOG4CPLUS_WARN(cfgLogger(), "Passed in a null device for bus " << d->name);
        return;
    }
    auto* canopenDevice = dynamic_cast<ICANopenDeviceInterface*>(device);
    if (canopenDevice == nullptr) {
        LOG4CPLUS_WARN(cfgLogger(), "Device " << device->getName() << " is no CANopen device and is not on bus "
                                              << d->name);
        return;
    }
    Zub::CLogicalDevice* logicalDevice = canopenDevice->getCANopenDevice();
    Zub::CRemoteDevice* node = nodeOf(logicalDevice);
    if (node == nullptr) {
        // Without a node there is no key to erase by, so the entries are searched by device
        // pointer instead.
        forgetDevice(device);
        return;
    }
    const unsigned char nodeId = node->getNodeId();
    {
        // No event of the node is built for the device from here on.
        Zub::CGuard guard(d->mapLock);
        d->nodeMap.erase(nodeId);
        d->logicalDeviceMap.erase(logicalDevice);
    }
    // Comes after the entries are gone and the lock is released, so events that arrive during the
    // call find no device for this node.
    d->master->removeDevice(*node);
    LOG4CPLUS_INFO(cfgLogger(), "Device " << device->getName() << " NodeId " << unsigned(nodeId)
                                          << " removed from bus " << d->name);
}

// The device pointer is only compared, not dereferenced, so this also works for a device that is
// already being destroyed. A device that was not added matches nothing.
void CParloCANopenBus::forgetDevice(IDeviceInterface* device)
{
    // Nodes are collected under the lock and taken from the master after it, which keeps the map
    // lock out of the call into the stack.
    std::vector<Zub::CRemoteDevice*> leaving;
    {
        Zub::CGuard guard(d->mapLock);
        for (auto entry = d->nodeMap.begin(); entry != d->nodeMap.end();) {
            if (entry->second.device == device) {
                leaving.push_back(entry->second.node);
                // erase returns the next entry; advancing the erased iterator would be undefined.
                entry = d->nodeMap.erase(entry);
            } else {
                ++entry;
            }
        }
        for (auto entry = d->logicalDeviceMap.begin(); entry != d->logicalDeviceMap.end();) {
            if (entry->second == device)
                entry = d->logicalDeviceMap.erase(entry);
            else
                ++entry;
        }
    }
    for (Zub::CRemoteDevice* node : leaving)
        d->master->removeDevice(*node);
}

bool CParloCANopenBus::isNodeIdOnBus(unsigned char nodeId) const
{
    Zub::CGuard guard(d->mapLock);
    // The answer holds for the moment of the lookup; another thread may change the map once the
    // lock is released.
    return d->nodeMap.count(nodeId) != 0;
}

Zub::CRemoteDevice* CParloCANopenBus::remoteDeviceByNodeId(unsigned char nodeId) const
{
    Zub::CGuard guard(d->mapLock);
    const auto entry = d->nodeMap.find(nodeId);
    return entry != d->nodeMap.end() ? entry->second.node : nullptr;
}

// ---------------------------------------------------------------------------

void ParloCANopenBusPrivate::attachDeviceToPrivateBus(Zub::CRemoteDevice& node)
{
    // Negative results are errors and become exceptions, which addDevice uses to undo its
    // registration; zero and positive results count as success.
    const int result = master->addDevice(node, false);
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
}

// A copy taken under the lock, so the caller can walk the nodes without holding it. Later
// additions and removals do not show in it, and the pointers inside still refer to the live
// objects.
std::map<unsigned char, ParloCANopenBusPrivate::NodeEntry> ParloCANopenBusPrivate::nodeMapSnapshot() const
{
    Zub::CGuard guard(mapLock);
    return nodeMap;
}

IDeviceInterface* ParloCANopenBusPrivate::deviceOfLogicalDevice(Zub::CLogicalDevice* logicalDevice) const
{
    Zub::CGuard guard(mapLock);
    const auto entry = logicalDeviceMap.find(logicalDevice);
    return entry != logicalDeviceMap.end() ? entry->second : nullptr;
}

// Works on the whole node, not just the given driver: one call configures every attached driver of
// the node. The order matters: nothing is written before the node has answered and its identity
// has matched.
void ParloCANopenBusPrivate::initDevice(IDeviceInterface* device)
{
    auto* canopenDevice = dynamic_cast<ICANopenDeviceInterface*>(device);
    Zub::CRemoteDevice* node = canopenDevice != nullptr ? nodeOf(canopenDevice->getCANopenDevice()) : nullptr;
    if (node == nullptr)
        return;

    // Only absence is forgiven for an optional device. Other access errors and a wrong identity
    // throw for optional devices too.
    if (!isDeviceOnBus(canopenDevice)) {
        if (!device->isOptionalDevice())
            CANopenThrow::configuration("Device " + device->getName() + " not available on bus " + name);
        // Clients no longer find the absent device by name; it stays attached.
        if (auto* named = dynamic_cast<INameServedObject*>(device))
            named->removeFromNameServer();
        return;
    }

    verifyDevice(canopenDevice);
    for (int position = 0; position < node->numberOfLogicalDevices(); ++position) {
        // A logical device without an attached driver gives null here; the cast of null is null
        // again, and that position is skipped.
        IDeviceInterface* driver = deviceOfLogicalDevice(node->logicalDeviceAt(static_cast<unsigned char>(position)));
        if (auto* canopenDriver = dynamic_cast<ICANopenDeviceInterface*>(driver)) {
            canopenDriver->writePdoConfiguration();
            canopenDriver->writePreconfiguredObjDictEntries();
        }
    }
    // Runs last, when all drivers of the node have written their configuration, so it meets the
    // node in its configured state.
    const int result = master->initCommParamFromNetwork(node->getNodeId());
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
}

// Precondition: the device has a logical device with a node, which initDevice has checked. Neither
// pointer is tested here.
bool ParloCANopenBusPrivate::isDeviceOnBus(ICANopenDeviceInterface* device)
{
    // The node's own built-in time-out is not the one the bus is configured
    // with: the probe waits the bus's pre-operational time, and the reads
    // after it the bus's operational one.
    Zub::CPreopSdoTimeout timeout(nodeOf(device->getCANopenDevice()));
    Zub::CDeviceTypeObject deviceType;
    // Serves as a presence probe: only the result code counts, the device type read is not used.
    const int result = device->getCANopenDevice()->readDeviceType(deviceType);
    if (result >= 0)
        return true;
    // Only this code means absence. Any other negative code means the node could not be read
    // properly and is raised as an error.
    if (result == NODE_ABSENT)
        return false;
    // This call has to throw: no return value follows it.
    CANopenThrow::deviceAccess("CDeviceAccessException", result);
}

// The check is optional. It is skipped without an identity element and when either id is missing,
// unreadable or 0, so a vendor id alone checks nothing.
void ParloCANopenBusPrivate::verifyDevice(ICANopenDeviceInterface* device) const
{
    IDeviceInterface* deviceInterface = device->deviceInterface();
    if (deviceInterface == nullptr)
        return;
    const boost::optional<const pt::ptree&> identity =
        deviceInterface->properties().get_child_optional("Identity.<xmlattr>");
    if (!identity)
        return;
    const std::uint32_t vendorId = hexValue(identity->get_optional<std::string>("VendorId"));
    const std::uint32_t productCode = hexValue(identity->get_optional<std::string>("ProductCode"));
    if (vendorId == 0 || productCode == 0)
        return;

    Zub::CRemoteDevice* node = nodeOf(device->getCANopenDevice());
    Zub::CIdentityObject detected;
    // Stricter than the other calls: a positive result is raised as well, because the comparison
    // needs a complete identity.
    const int result = node->readIdentity(detected);
    if (result != 0)
        CANopenThrow::deviceAccess("CDeviceAccessException", result);
    // Both ids must match; no other part of the identity is compared.
    if (detected.vendorId() != vendorId || detected.productCode() != productCode)
        CANopenThrow::configuration(
            identityMismatchText(node->getNodeId(), deviceInterface->getName(), vendorId, productCode, detected));
}

} // namespace Orx
