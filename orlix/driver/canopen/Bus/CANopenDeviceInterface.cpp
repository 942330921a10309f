/*
 * Gives CANopen devices their common access to object dictionary, NMT state, identity and
 * emergency texts by forwarding to the logical device or its node. The require methods run first
 * and turn a missing device or node into an exception, so the calls after them need no null
 * checks. Negative results of the stack also become exceptions; SDO errors carry node, index and
 * subindex.
 */
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"

#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/device/IdentityObject.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/emcy/EmcyMsg.h"
#include "zub/ErrorCodes.h"

#include <algorithm>
#include <cstdio>

namespace Orx {

namespace {

// The most one SDO transfer of the stack carries.
constexpr unsigned int MAX_TRANSFER_SIZE = 0xFFFF;

Zub::eEndianHandling endianOf(bool adjustEndian)
{
    return adjustEndian ? Zub::ENDIAN_CANOPEN : Zub::ENDIAN_INSENSITIVE;
}

// Used for error reports, so a missing node gives 0, which is no valid CANopen node id, instead of
// hiding the transfer error behind another exception.
std::uint8_t nodeIdOf(const Zub::CLogicalDevice* device)
{
    const Zub::CRemoteDevice* node = device->CANopenNode();
    return node != nullptr ? node->getNodeId() : 0;
}

} // namespace

Zub::CLogicalDevice* ICANopenDeviceInterface::requireLogicalDevice() const
{
    Zub::CLogicalDevice* device = getCANopenDevice();
    if (device == nullptr)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", -ZUB_ERR_ENODEV);
    return device;
}

// A logical device may exist without a node, so both are checked; either gap reports the same
// ENODEV code.
Zub::CRemoteDevice* ICANopenDeviceInterface::requireNode() const
{
    Zub::CRemoteDevice* node = requireLogicalDevice()->CANopenNode();
    if (node == nullptr)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", -ZUB_ERR_ENODEV);
    return node;
}

unsigned int ICANopenDeviceInterface::readObjDicEntry(void* data, unsigned int size, unsigned short index,
                                                      unsigned char subIndex, bool adjustEndian)
{
    Zub::CLogicalDevice* device = requireLogicalDevice();
    // A larger buffer is only partly filled: one transfer carries no more.
    const auto transferSize = static_cast<unsigned short>(std::min(size, MAX_TRANSFER_SIZE));
    const int result = device->readObjDicEntry(data, transferSize, index, subIndex, endianOf(adjustEndian));
    if (result < 0)
        CANopenThrow::sdoTransfer(result, nodeIdOf(device), index, subIndex);
    return size;
}

unsigned int ICANopenDeviceInterface::writeObjDicEntry(const void* data, unsigned int size, unsigned short index,
                                                       unsigned char subIndex, bool adjustEndian)
{
    Zub::CLogicalDevice* device = requireLogicalDevice();
    // Cut to 16 bits, a write would store part of the data and report success.
    if (size > MAX_TRANSFER_SIZE)
        CANopenThrow::sdoTransfer(-ZUB_ERR_EINVAL, nodeIdOf(device), index, subIndex);
    // The cast loses nothing after the check above; without it a size of 65537 would be sent as 1
    // byte.
    const int result = device->writeObjDicEntry(data, static_cast<unsigned short>(size), index, subIndex,
                                                endianOf(adjustEndian));
    if (result < 0)
        CANopenThrow::sdoTransfer(result, nodeIdOf(device), index, subIndex);
    return size;
}

void ICANopenDeviceInterface::setCommState(const CCommunicationStateRequest& request)
{
    // Only the low byte of the request id is sent as the NMT command.
    const int result = requireNode()->sendNMTRequest(static_cast<unsigned char>(request.getId() & 0xFF));
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
}

IDeviceInterface* ICANopenDeviceInterface::deviceInterface()
{
    // A cast across to a sibling base: null when the concrete object is not also an
    // IDeviceInterface.
    return dynamic_cast<IDeviceInterface*>(this);
}

unsigned int ICANopenDeviceInterface::getNodeId()
{
    return requireNode()->getNodeId();
}

Zub::CIdentityObject ICANopenDeviceInterface::readIdentity()
{
    Zub::CIdentityObject identity;
    const int result = requireNode()->readIdentity(identity);
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
    return identity;
}

// Works without a device too, then leaving the text empty. Code 0x8130 gives "0x8130 - " and the
// text, followed by the register and manufacturer field; code 0 gets no such suffix.
std::string ICANopenDeviceInterface::getDevErrMsgEx(const Zub::CEmcyMsg& msg)
{
    const Zub::CLogicalDevice* device = getCANopenDevice();
    const std::string text = device != nullptr ? device->getEmcyErrMsgEx(msg) : std::string();
    const unsigned int code = msg.emergencyErrorCode();
    // Even an eight-digit code needs only 13 characters and the terminator.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "0x%04x - ", code);
    std::string line = prefix + text;
    if (code != 0) {
        char suffix[96];
        std::snprintf(suffix, sizeof suffix, " [Error Register: 0x%02x Manuf. Error Field: 0x%llx]",
                      unsigned(msg.errorRegister()), static_cast<unsigned long long>(msg.manufacturerErrField()));
        line += suffix;
    }
    return line;
}

} // namespace Orx
