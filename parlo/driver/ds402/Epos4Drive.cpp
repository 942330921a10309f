/*
 * Supplies the EPOS4's object numbers and variants to the shared EPOS base, which does most of the
 * work. Control enters through the overridden methods: set-up runs the base first and then selects
 * the velocity source, which readActualVelocity later uses. The other readers are single reads of
 * one object.
 */
#include "parlo/driver/ds402/Epos4Drive.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds402/Epos4EmcyErrCode.h"
#include "parlo/driver/ds402/EposHomingMode.h"

namespace Zub {
namespace Epos4 {

namespace {
constexpr unsigned short OBJ_VELOCITY_AVERAGED = 0x30D3;
constexpr unsigned char SUB_VELOCITY_AVERAGED = 1;
constexpr unsigned short OBJ_ENCODER = 0x3000;
constexpr unsigned char SUB_PULSE_NUMBER = 5;
constexpr unsigned short OBJ_CUSTOM_MEMORY = 0x210C;
constexpr unsigned short OBJ_IDENTITY = 0x1018;
constexpr unsigned char SUB_REVISION_NUMBER = 3;
// The major revision is the upper half of the revision number.
constexpr unsigned int MAJOR_REVISION_SHIFT = 16;
} // namespace

CEpos4Drive::CEpos4Drive(CRemoteDevice* node)
    : Epos::CEposDriveBase(node)
{
}

CEpos4Drive::~CEpos4Drive() = default;

DS402::COperationMode* CEpos4Drive::createOperationMode(signed char modeId)
{
    // Only homing differs from the shared drive; the other modes, and how unknown ids are treated,
    // are left to the base.
    if (modeId == DS402::COperationMode::MODE_HOMING)
        return new Epos::CEposHomingMode(this, Epos::CEposHomingMode::EPOS4);
    return Epos::CEposDriveBase::createOperationMode(modeId);
}

int CEpos4Drive::initCommParam()
{
    const int result = Epos::CEposDriveBase::initCommParam();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Reached only after the shared set-up succeeded; a failure above leaves the velocity source
    // as it was.
    selectAveragedVelocityIfMapped(OBJ_VELOCITY_AVERAGED, SUB_VELOCITY_AVERAGED);
    return 0;
}

const char* CEpos4Drive::getEmcyErrMsg(int code) const
{
    // No call to the base is needed, because this table falls back to the CiA 402 texts itself.
    return EmcyErrCode::toString(code);
}

int CEpos4Drive::readActualVelocity(int& velocity)
{
    return readVelocityFromSource(velocity, OBJ_VELOCITY_AVERAGED, SUB_VELOCITY_AVERAGED);
}

int CEpos4Drive::readActualVelocityAveraged(int& velocity)
{
    // Reads the averaged object whatever source was selected during set-up, unlike
    // readActualVelocity.
    return readProcData(&velocity, 4, OBJ_VELOCITY_AVERAGED, SUB_VELOCITY_AVERAGED, ENDIAN_CANOPEN,
                        TRANSFER_MODE_PROCESS_IMAGE);
}

int CEpos4Drive::readEncoderPulseNumber(unsigned int& pulseNumber)
{
    return readObjDicEntry(&pulseNumber, 4, OBJ_ENCODER, SUB_PULSE_NUMBER, ENDIAN_CANOPEN);
}

int CEpos4Drive::readCustomPersistentMemory(unsigned char index, unsigned int& value)
{
    return readCustomMemory(OBJ_CUSTOM_MEMORY, index, value);
}

int CEpos4Drive::readFirmwareVersion(unsigned short& version)
{
    unsigned int revision = 0;
    const int result = readObjDicEntry(&revision, 4, OBJ_IDENTITY, SUB_REVISION_NUMBER, ENDIAN_CANOPEN);
    if (result < 0)
        return result;
    // A revision number of 0x01700000 gives version 0x0170. After a failed read the caller's
    // variable keeps its old value.
    version = static_cast<unsigned short>(revision >> MAJOR_REVISION_SHIFT);
    return 0;
}

} // namespace Epos4
} // namespace Zub
