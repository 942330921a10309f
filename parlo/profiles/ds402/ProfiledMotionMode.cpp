/*
 * Gives the profiled modes their shared ramp parameters by passing each value straight to the
 * drive's process data calls. Reads come from the process image and writes are marked
 * TRANSMIT_LATER, so a caller normally sets the ramps first and then starts the move whose
 * transmission carries them. No value is range-checked or converted here, and the drive call's
 * result code is returned unchanged.
 */
#include "parlo/profiles/ds402/ProfiledMotionMode.h"

#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds402/OperationMode_p.h"

namespace Zub {
namespace DS402 {

namespace {
constexpr unsigned short OBJ_PROFILE_ACCELERATION = 0x6083;
constexpr unsigned short OBJ_PROFILE_DECELERATION = 0x6084;
constexpr unsigned short OBJ_MOTION_PROFILE_TYPE = 0x6086;
} // namespace

CProfiledMotionMode::CProfiledMotionMode(CDriveDevice* drive, signed char modeId)
    : COperationMode(drive, modeId)
{
}

CProfiledMotionMode::CProfiledMotionMode(std::unique_ptr<COperationModePrivate> priv)
    : COperationMode(std::move(priv))
{
}

CProfiledMotionMode::~CProfiledMotionMode() = default;

int CProfiledMotionMode::writeMotionProfileType(short type)
{
    // The object takes 2 bytes, the size of the short; the ramp values take 4.
    return drive()->writeProcData(&type, 2, OBJ_MOTION_PROFILE_TYPE, 0, TRANSMIT_LATER, ENDIAN_CANOPEN);
}

int CProfiledMotionMode::readAcceleration(unsigned int& acceleration)
{
    return drive()->readProcData(&acceleration, 4, OBJ_PROFILE_ACCELERATION, 0, ENDIAN_CANOPEN,
                                 TRANSFER_MODE_PROCESS_IMAGE);
}

int CProfiledMotionMode::writeAcceleration(unsigned int acceleration)
{
    // Held until return, so it covers the write into the image.
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->writeProcData(&acceleration, 4, OBJ_PROFILE_ACCELERATION, 0, TRANSMIT_LATER, ENDIAN_CANOPEN);
}

int CProfiledMotionMode::readDeceleration(unsigned int& deceleration)
{
    return drive()->readProcData(&deceleration, 4, OBJ_PROFILE_DECELERATION, 0, ENDIAN_CANOPEN,
                                 TRANSFER_MODE_PROCESS_IMAGE);
}

int CProfiledMotionMode::writeDeceleration(unsigned int deceleration)
{
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->writeProcData(&deceleration, 4, OBJ_PROFILE_DECELERATION, 0, TRANSMIT_LATER, ENDIAN_CANOPEN);
}

} // namespace DS402
} // namespace Zub
