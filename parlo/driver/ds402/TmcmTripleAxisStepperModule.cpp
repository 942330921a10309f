/*
 * Builds one node with three axes as its logical devices and assigns emergency messages to them.
 * The private object owns the axes, while lookups go through the node's own list, so the axes have
 * to be destroyed while the node still exists.
 */
#include "parlo/driver/ds402/TmcmTripleAxisStepperModule.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds402/TmcmLogicalDrive.h"
#include "parlo/emcy/EmcyMsg.h"

#include <array>

namespace Zub {
namespace Trinamic {

namespace {
// The second manufacturer-specific byte names the axis.
constexpr unsigned char EMCY_AXIS_BYTE = 4;
} // namespace

class CTmcmTripleAxisStepperModulePrivate
{
public:
    std::array<std::unique_ptr<CTmcmLogicalDrive>, CTmcmTripleAxisStepperModule::AXIS_COUNT> axes;
};

CTmcmTripleAxisStepperModule::CTmcmTripleAxisStepperModule(unsigned char nodeId)
    : CRemoteDevice(nodeId)
    , d(new CTmcmTripleAxisStepperModulePrivate)
{
    setInitPdoMappingFromDev(false);
    for (unsigned char index = 0; index < AXIS_COUNT; ++index)
        d->axes[index].reset(new CTmcmLogicalDrive(this, index));
}

CTmcmTripleAxisStepperModule::~CTmcmTripleAxisStepperModule()
{
    // Each axis leaves the bus and the node's list as it goes.
    for (auto& axis : d->axes)
        axis.reset();
}

CTmcmLogicalDrive* CTmcmTripleAxisStepperModule::axis(unsigned char index) const
{
    if (!PARLO_CHECK(index < numberOfLogicalDevices(), "Index < m_LogicalDevices.size()"))
        return nullptr;
    // A logical device of another class at this index gives null as well.
    return dynamic_cast<CTmcmLogicalDrive*>(logicalDeviceAt(index));
}

int CTmcmTripleAxisStepperModule::logicalDeviceIndexFromEmcyMsg(const CEmcyMsg& msg) const
{
    // Byte 4 exists only in a frame of at least 5 data bytes.
    if (msg.getDataLen() <= EMCY_AXIS_BYTE)
        return 0;
    const unsigned char axis = msg[EMCY_AXIS_BYTE];
    // A byte of 2 gives axis 2, while 3 or more falls back to axis 0.
    return axis < AXIS_COUNT ? axis : 0;
}

} // namespace Trinamic
} // namespace Zub
