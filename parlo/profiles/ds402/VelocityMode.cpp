/*
 * Runs a drive by a plain 16-bit velocity and derives the moving state from the measured velocity
 * instead of a status bit. moveWithVelocity drives the whole sequence under one lock, and isMoving
 * relies on readActualVelocity.
 */
#include "parlo/profiles/ds402/VelocityMode.h"

#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds402/OperationMode_p.h"

namespace Zub {
namespace DS402 {

namespace {
constexpr unsigned short OBJ_VL_TARGET_VELOCITY = 0x6042;
constexpr unsigned short OBJ_VL_VELOCITY_ACTUAL_VALUE = 0x6044;
} // namespace

CVelocityMode::CVelocityMode(CDriveDevice* drive)
    : COperationMode(drive, MODE_VELOCITY)
{
}

CVelocityMode::CVelocityMode(std::unique_ptr<COperationModePrivate> priv)
    : COperationMode(std::move(priv))
{
}

CVelocityMode::~CVelocityMode() = default;

int CVelocityMode::moveWithVelocity(short velocity)
{
    CLogicalDeviceAccessGuard guard(drive());
    int result = writeActivateMode();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // A halt the drive refuses shows in the enable below.
    drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION_HALT, TRANSMIT_IMMEDIATELY);
    // TRANSMIT_LATER only places the velocity in the image; the enabling control word below is
    // sent at once and takes it along, so the halt ends with the new target.
    result = writeTargetVelocity(velocity, TRANSMIT_LATER);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION, TRANSMIT_IMMEDIATELY);
}

int CVelocityMode::writeTargetVelocity(short velocity, eTimeOfTransmission time)
{
    return drive()->writeProcData(&velocity, 2, OBJ_VL_TARGET_VELOCITY, 0, time, ENDIAN_CANOPEN);
}

int CVelocityMode::readActualVelocity(int& velocity)
{
    short value = 0;
    const int result = drive()->readProcData(&value, 2, OBJ_VL_VELOCITY_ACTUAL_VALUE, 0, ENDIAN_CANOPEN,
                                             TRANSFER_MODE_PROCESS_IMAGE);
    // On a nonzero result the caller's variable keeps its value; on success 0xFFF6 arrives as -10.
    if (result == 0)
        velocity = value;
    return result;
}

int CVelocityMode::isMoving(bool& moving)
{
    // Starting from 0 makes a failed read give moving = false, so the result has to be checked
    // before the flag is used.
    int velocity = 0;
    const int result = readActualVelocity(velocity);
    moving = velocity != 0;
    return result;
}

} // namespace DS402
} // namespace Zub
