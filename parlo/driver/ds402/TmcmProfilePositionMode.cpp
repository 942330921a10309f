/*
 * Runs profile position moves on one axis as a chain of control word writes and status word waits.
 * A move holds the device-access lock throughout: beginMove comes first, then the control word
 * goes back to plain enable operation, the old set-point acknowledge has to clear, and only then
 * are the target and the new set-point sent. The private object remembers the last profile
 * velocity so that an equal one is not sent again. A negative result ends a sequence at the step
 * that failed.
 */
#include "parlo/driver/ds402/TmcmProfilePositionMode.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds402/TmcmLogicalDrive.h"
#include "parlo/profiles/ds402/OperationMode_p.h"

namespace Zub {
namespace Trinamic {

namespace {
constexpr unsigned short SETPOINT_ACKNOWLEDGE = DS402::CStatusWord::BIT_OPERATION_MODE_SPECIFIC;

class CTmcmProfilePositionModePrivate : public DS402::COperationModePrivate
{
public:
    explicit CTmcmProfilePositionModePrivate(DS402::CDriveDevice* drive)
        : DS402::COperationModePrivate(drive, DS402::COperationMode::MODE_PROFILE_POSITION)
    {
    }
    // Changed only under the device-access lock.
    unsigned int velocity = CTmcmProfilePositionMode::NO_VELOCITY;
};
} // namespace

CTmcmProfilePositionMode::CTmcmProfilePositionMode(CTmcmLogicalDrive* drive)
    : DS402::CProfilePositionMode(std::make_unique<CTmcmProfilePositionModePrivate>(drive))
{
}

CTmcmProfilePositionMode::~CTmcmProfilePositionMode() = default;

int CTmcmProfilePositionMode::writeActivateMode()
{
    // Negative is a failed read and 1 means nothing needs writing; any other value leads to the
    // write and the wait.
    const int result = readIsModeActive();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (result == 1)
        return 0;
    // A refused write shows as the mode not becoming active.
    drive()->writeOperationMode(MODE_PROFILE_POSITION, TRANSMIT_IMMEDIATELY);
    return waitForOperationModeActivated(DefaultTimeoutMsec);
}

int CTmcmProfilePositionMode::haltMovement()
{
    int result = drive()->writeCtrlWord(DS402::CControlWord::SWITCH_ON, TRANSMIT_IMMEDIATELY);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Without this wait the enable command below could go out while the status word still reports
    // operation enabled.
    result = waitForStatusWordBitsCleared(DS402::CStatusWord::BIT_OPERATION_ENABLED, DefaultTimeoutMsec);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return drive()->writeCtrlWord(DS402::CControlWord::ENABLE_OPERATION, TRANSMIT_IMMEDIATELY);
}

int CTmcmProfilePositionMode::writeProfileVelocity(unsigned int velocity, eTimeOfTransmission time)
{
    CLogicalDeviceAccessGuard guard(drive());
    auto* priv = static_cast<CTmcmProfilePositionModePrivate*>(d_func());
    // The cache starts at FFFFFFFFh, so a first call with 5000 is passed on and a second with 5000
    // returns 0 at once.
    if (velocity == priv->velocity)
        return 0;
    priv->velocity = velocity;
    return DS402::CProfilePositionMode::writeProfileVelocity(velocity, time);
}

int CTmcmProfilePositionMode::moveToPos(int target, unsigned int velocity, bool relative, bool changeImmediately)
{
    CLogicalDeviceAccessGuard guard(drive());
    // Only the read's success matters of the status word.
    DS402::CStatusWord statusWord;
    bool halted = false;
    int result = beginMove(velocity, statusWord, halted);
    // A halt ends the move here with beginMove's own result, and no set-point is sent.
    if (result < 0 || halted)
        return result;
    // 000Fh has the new set-point bit clear, which lets the drive drop its acknowledge. The
    // handshake starts on a rising edge of that bit, so an acknowledge left from an earlier move
    // has to be gone first.
    result = drive()->writeCtrlWord(DS402::CControlWord::ENABLE_OPERATION, TRANSMIT_IMMEDIATELY);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = waitForStatusWordBitsCleared(SETPOINT_ACKNOWLEDGE, DefaultTimeoutMsec);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = writeSetPointValues(target, velocity);
    if (result < 0)
        return result;
    return sendSetPoint(relative, changeImmediately, false);
}

} // namespace Trinamic
} // namespace Zub
