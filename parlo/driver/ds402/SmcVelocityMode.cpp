#include "parlo/driver/ds402/SmcVelocityMode.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds402/SmcDrive.h"
#include "zub/Thread.h"

namespace Zub {
namespace Nanotec {

namespace {
constexpr unsigned short OBJ_VL_VELOCITY_DEMAND = 0x6043;
// Time the drive gets to take the halt before the new velocity.
constexpr unsigned int HALT_PAUSE_MS = 20;
} // namespace

CSmcVelocityMode::CSmcVelocityMode(CSmcDrive* drive)
    : DS402::CVelocityMode(drive)
{
}

CSmcVelocityMode::~CSmcVelocityMode() = default;

CSmcDrive* CSmcVelocityMode::smcDrive() const
{
    return dynamic_cast<CSmcDrive*>(drive());
}

int CSmcVelocityMode::readActualVelocity(int& velocity)
{
    const CSmcDrive* smc = smcDrive();
    if (smc == nullptr || smc->hasEncoder())
        return DS402::CVelocityMode::readActualVelocity(velocity);
    short demand = 0;
    const int result
        = drive()->readProcData(&demand, 2, OBJ_VL_VELOCITY_DEMAND, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
    if (result == 0)
        velocity = demand;
    return result;
}

int CSmcVelocityMode::moveWithVelocity(short velocity)
{
    CLogicalDeviceAccessGuard guard(drive());
    bool activated = false;
    int result = activateUnlessActive(activated);
    if (result < 0)
        return result;
    // A new velocity in the active mode goes without halting first.
    if (activated) {
        // A refused halt shows in the enable below.
        drive()->writeCtrlWord(DS402::CControlWord::ENABLE_OPERATION_HALT, TRANSMIT_IMMEDIATELY);
        CThread::sleep(HALT_PAUSE_MS);
    }
    result = writeTargetVelocity(velocity, TRANSMIT_LATER);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return drive()->writeCtrlWord(DS402::CControlWord::ENABLE_OPERATION, TRANSMIT_IMMEDIATELY);
}

} // namespace Nanotec
} // namespace Zub
