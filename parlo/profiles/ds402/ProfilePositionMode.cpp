/*
 * Moves a drive to target positions through the CiA 402 set-point handshake, in which a rising
 * new-set-point bit in the control word is answered by the acknowledge bit in the status word.
 * moveToPos runs the whole path: activate the mode, hand over target and velocity, raise the bit,
 * wait for the acknowledge, drop the bit. startMove runs only the handshake, for values written
 * beforehand with writeTargetPosition and writeProfileVelocity. Both hold the device-access guard
 * throughout, waits included, and success means that the set-point was taken, not that the target
 * was reached.
 */
#include "parlo/profiles/ds402/ProfilePositionMode.h"

#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds402/DriveTrace.h"
#include "parlo/profiles/ds402/OperationMode_p.h"

namespace Zub {
namespace DS402 {

namespace {
constexpr unsigned short OBJ_TARGET_POSITION = 0x607A;
constexpr unsigned short OBJ_PROFILE_VELOCITY = 0x6081;
// Status bit 12 depends on the active mode: homing uses the same bit for homing attained. It reads
// as an acknowledge only once this mode is active, so both moves activate the mode before they
// look at it.
constexpr unsigned short SETPOINT_ACKNOWLEDGE = CStatusWord::BIT_OPERATION_MODE_SPECIFIC;

// Reads the status word for a warning; its result does not matter there.
unsigned short statusWordForLog(CDriveDevice* drive)
{
    CStatusWord statusWord;
    drive->readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    return statusWord.data();
}

// Gives 1, 0 or a negative code, so a caller must test for below zero before using the result as a
// flag. The word comes from the process image and can lag behind the drive.
int readStatusBit(CDriveDevice* drive, unsigned short bit)
{
    CStatusWord statusWord;
    const int result = drive->readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return statusWord.isBitmaskSet(bit) ? 1 : 0;
}
} // namespace

CProfilePositionMode::CProfilePositionMode(CDriveDevice* drive)
    : CProfiledMotionMode(drive, MODE_PROFILE_POSITION)
{
}

// The mode id comes from priv here, not from MODE_PROFILE_POSITION, and activation writes and
// checks that id.
CProfilePositionMode::CProfilePositionMode(std::unique_ptr<COperationModePrivate> priv)
    : CProfiledMotionMode(std::move(priv))
{
}

CProfilePositionMode::~CProfilePositionMode() = default;

// With the CiA 402 bit values, a relative move that changes immediately gives 001Fh + 0040h +
// 0020h = 007Fh.
CControlWord CProfilePositionMode::setPointControlWord(bool relative, bool changeImmediately)
{
    CControlWord controlWord(CControlWord::ENABLE_OPERATION_NEW_SETPOINT);
    controlWord.setBits(CControlWord::BIT_RELATIVE, relative);
    controlWord.setBits(CControlWord::BIT_CHANGE_IMMEDIATELY, changeImmediately);
    return controlWord;
}

int CProfilePositionMode::moveToPos(int target, unsigned int velocity, bool relative, bool changeImmediately)
{
    CLogicalDeviceAccessGuard guard(drive());
    CStatusWord statusWord;
    bool halted = false;
    int result = beginMove(velocity, statusWord, halted);
    if (result < 0 || halted)
        return result;

    // A set-point still acknowledged from an earlier move: bit 4 goes first,
    // and the drive must take its acknowledge back before the new one.
    const bool acknowledged = statusWord.isBitmaskSet(SETPOINT_ACKNOWLEDGE);
    if (acknowledged) {
        result = drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION, TRANSMIT_IMMEDIATELY);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    result = writeSetPointValues(target, velocity);
    if (result < 0)
        return result;
    // Without this wait, sendSetPoint could take the old acknowledge for the answer to the new
    // set-point and drop bit 4 too early. The full order after an earlier move is 000Fh, target,
    // velocity, bit 12 seen as 0, 001Fh, bit 12 seen as 1, 000Fh.
    if (acknowledged) {
        result = waitForStatusWordBitsCleared(SETPOINT_ACKNOWLEDGE, DefaultTimeoutMsec);
        if (result < 0) {
            PARLO_LOG(LEVEL_WARN, "1st wait for status word bit cleared failed. Bitmask: 0x%x, status word: 0x%x",
                      SETPOINT_ACKNOWLEDGE, statusWordForLog(drive()));
            return PARLO_REPORT_ERROR("Return code ", result);
        }
    }
    return sendSetPoint(relative, changeImmediately, true);
}

int CProfilePositionMode::startMove(bool relative, bool changeImmediately)
{
    CLogicalDeviceAccessGuard guard(drive());
    // A mode that does not become active shows in the handshake below.
    writeActivateMode();
    CStatusWord statusWord;
    int result = drive()->readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (statusWord.isBitmaskSet(SETPOINT_ACKNOWLEDGE)) {
        result = drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION, TRANSMIT_IMMEDIATELY);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        result = waitForStatusWordBitsCleared(SETPOINT_ACKNOWLEDGE, DefaultTimeoutMsec);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return sendSetPoint(relative, changeImmediately, false);
}

// A velocity of 0 means halt: the mode is still activated, but statusWord stays unread, so callers
// must check halted before using it. A failed halt comes back as a negative code with halted true.
int CProfilePositionMode::beginMove(unsigned int velocity, CStatusWord& statusWord, bool& halted)
{
    halted = false;
    int result = writeActivateMode();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (velocity == 0) {
        halted = true;
        return haltMovement();
    }
    result = drive()->readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return 0;
}

int CProfilePositionMode::writeSetPointValues(int target, unsigned int velocity)
{
    int result = writeTargetPosition(target, TRANSMIT_LATER);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = writeProfileVelocity(velocity, TRANSMIT_LATER);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return 0;
}

// Expects bit 4 low, the acknowledge cleared and the target and velocity already handed over,
// since the drive takes them on the rising edge.
int CProfilePositionMode::sendSetPoint(bool relative, bool changeImmediately, bool warn)
{
    const CControlWord start = setPointControlWord(relative, changeImmediately);
    int result = drive()->writeCtrlWord(start, TRANSMIT_IMMEDIATELY);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Only bit 4 drops; the relative and change-immediately bits stay as sent.
    CControlWord taken = start;
    taken.setBits(CControlWord::BIT_NEW_SETPOINT, false);
    result = waitForStatusWordBitsSet(SETPOINT_ACKNOWLEDGE, DefaultTimeoutMsec);
    if (result < 0) {
        if (warn)
            PARLO_LOG(LEVEL_WARN, "2nd wait for status word bit set failed. Bitmask: 0x%x, status word: 0x%x",
                      SETPOINT_ACKNOWLEDGE, statusWordForLog(drive()));
        // Left set, bit 4 would give the next set-point no rising edge.
        const int cleared = drive()->writeCtrlWord(taken, TRANSMIT_IMMEDIATELY);
        // A failure here is just reported; the caller gets the code of the failed wait.
        if (cleared < 0)
            PARLO_REPORT_ERROR("Return code ", cleared);
        return PARLO_REPORT_ERROR("Return code ", result);
    }
    return drive()->writeCtrlWord(taken, TRANSMIT_IMMEDIATELY);
}

int CProfilePositionMode::readTargetReachedFlag()
{
    return readStatusBit(drive(), CStatusWord::BIT_TARGET_REACHED);
}

int CProfilePositionMode::readSetPointAcknowledge()
{
    return readStatusBit(drive(), SETPOINT_ACKNOWLEDGE);
}

int CProfilePositionMode::waitForSetPointAcknowlegeCleared(unsigned int timeoutMs)
{
    return waitForStatusWordBitsCleared(SETPOINT_ACKNOWLEDGE, timeoutMs);
}

// moveToPos already holds the guard when it gets here, so the device-access lock must be
// re-entrant.
int CProfilePositionMode::writeTargetPosition(int position, eTimeOfTransmission time)
{
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->writeProcData(&position, 4, OBJ_TARGET_POSITION, 0, time, ENDIAN_CANOPEN);
}

int CProfilePositionMode::writeProfileVelocity(unsigned int velocity, eTimeOfTransmission time)
{
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->writeProcData(&velocity, 4, OBJ_PROFILE_VELOCITY, 0, time, ENDIAN_CANOPEN);
}

} // namespace DS402
} // namespace Zub
