/*
 * Starts velocity moves and tells whether one is still running. moveWithVelocity keeps the
 * device-access lock from the mode activation to the enabling control word, while isMoving works
 * from the process image and hands over to the base class when another mode is active.
 */
#include "parlo/profiles/ds402/ProfileVelocityMode.h"

#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds402/OperationMode_p.h"

namespace Zub {
namespace DS402 {

namespace {
constexpr unsigned short OBJ_TARGET_VELOCITY = 0x60FF;
} // namespace

CProfileVelocityMode::CProfileVelocityMode(CDriveDevice* drive)
    : CProfiledMotionMode(drive, MODE_PROFILE_VELOCITY)
{
}

CProfileVelocityMode::CProfileVelocityMode(std::unique_ptr<COperationModePrivate> priv)
    : CProfiledMotionMode(std::move(priv))
{
}

CProfileVelocityMode::~CProfileVelocityMode() = default;

int CProfileVelocityMode::moveWithVelocity(int velocity)
{
    CLogicalDeviceAccessGuard guard(drive());
    bool activated = false;
    int result = activateUnlessActive(activated);
    if (result < 0)
        return result;
    // The target leaves before the control word, so the drive already has the new velocity when
    // operation is enabled.
    result = drive()->writeProcData(&velocity, 4, OBJ_TARGET_VELOCITY, 0, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION, TRANSMIT_IMMEDIATELY);
}

int CProfileVelocityMode::isMoving(bool& moving)
{
    const int active = readIsModeActive();
    if (active < 0)
        return PARLO_REPORT_ERROR("Return code ", active);
    if (active == 0)
        return COperationMode::isMoving(moving);
    CStatusWord statusWord;
    const int result = drive()->readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    // Both conditions are needed: 0x0027 means moving, while 0x1027 (bit 12 set) and 0x0023 (only
    // switched on) do not.
    moving = statusWord.isOperationEnabled() && statusWord.isBitmaskCleared(CStatusWord::BIT_OPERATION_MODE_SPECIFIC);
    return result;
}

} // namespace DS402
} // namespace Zub
