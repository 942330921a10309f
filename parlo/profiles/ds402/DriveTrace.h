// Trace category and warning level of the drive profiles and vendor drives.
// Their trace lines belong to a category that the stack's fixed trace mask
// keeps, so they are written whenever the diagnostics logger takes TRACE.
#pragma once

#include "parlo/common/StackDiag.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"

namespace Zub {
namespace DS402 {

constexpr unsigned int TRACE_DRIVE = 0x1;
static_assert(StackDiag::isTraceBitSet(TRACE_DRIVE), "drive traces are part of the fixed mask");

constexpr int LEVEL_WARN = 30000;

// The line of a drive whose actual value ("velocity", "current") the
// hardware does not offer.
inline void traceUnsupportedActualValue(const CLogicalDevice& device, const char* value)
{
    const CRemoteDevice* node = device.CANopenNode();
    PARLO_TRACE_IF(TRACE_DRIVE, "Actual %s requested for Node %d, logical device %dbut register is not supported.",
                   value, node != nullptr ? node->getNodeId() : 0, device.logicalDeviceIndex());
}

} // namespace DS402
} // namespace Zub
