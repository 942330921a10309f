/*
 * Runs an EPOS drive on top of the shared EPOS base, with an I/O object and a position-marker
 * object hung on its private part. Process data changes arrive in handleProcDataChange, which
 * splits them between the I/O object and the base. initCommParam settles which velocity object
 * readActualVelocity uses, so the choice reflects the PDO mapping once that call has run. Averaged
 * values and the following error are requested in process image mode, while firmware version,
 * pulse number and custom memory are read as object dictionary entries.
 */
#include "parlo/driver/ds402/EposDrive.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds402/EposDriveBase_p.h"
#include "parlo/driver/ds402/EposEmcyErrCode.h"
#include "parlo/driver/ds402/EposIo.h"
#include "parlo/driver/ds402/EposPositionMarker.h"

namespace Zub {
namespace Epos {

namespace {
constexpr unsigned short OBJ_CURRENT_AVERAGED = 0x2027;
constexpr unsigned short OBJ_VELOCITY_AVERAGED = 0x2028;
constexpr unsigned short OBJ_FOLLOWING_ERROR = 0x20F4;
constexpr unsigned short OBJ_VERSION = 0x2003;
constexpr unsigned char SUB_SOFTWARE_VERSION = 1;
constexpr unsigned short OBJ_ENCODER = 0x2210;
constexpr unsigned char SUB_PULSE_NUMBER = 1;
constexpr unsigned short OBJ_CUSTOM_MEMORY = 0x200C;
constexpr unsigned short OBJ_DRIVE_DIGITAL_INPUTS = 0x2071;
constexpr unsigned short OBJ_DRIVE_ANALOG_INPUTS = 0x207C;
// Drives of this version keep the pulse number in 16 bits.
constexpr int VERSION_WITH_SHORT_PULSE_NUMBER = 1;
} // namespace

class CEposDrivePrivate : public CEposDriveBasePrivate
{
public:
    // Made by the drive's constructor; they go with the drive's private
    // part, after the drive has left the bus.
    std::unique_ptr<CEposIo> io;
    std::unique_ptr<CEposPositionMarker> positionMarker;
};

CEposDrive::CEposDrive(CRemoteDevice* node)
    : CEposDriveBase(std::make_unique<CEposDrivePrivate>(), node)
{
    // Both helpers are made in the body because d_func needs the base part, which holds the
    // private object, to be complete.
    d_func()->io = std::make_unique<CEposIo>(this);
    d_func()->positionMarker = std::make_unique<CEposPositionMarker>(this);
}

CEposDrive::~CEposDrive()
{
    // No input change may reach the I/O object while the drive goes.
    removeListenersFromBus();
}

CEposDrivePrivate* CEposDrive::d_func()
{
    // The cast holds because the constructor passes a CEposDrivePrivate up to the base.
    return static_cast<CEposDrivePrivate*>(CEposDriveBase::d_func());
}

const CEposDrivePrivate* CEposDrive::d_func() const
{
    return static_cast<const CEposDrivePrivate*>(CEposDriveBase::d_func());
}

CEposIo* CEposDrive::ioInterface() const
{
    // The drive keeps ownership; the pointer must not be deleted or used after the drive is gone.
    return d_func()->io.get();
}

CEposPositionMarker* CEposDrive::positionMarker() const
{
    return d_func()->positionMarker.get();
}

void CEposDrive::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    switch (index) {
    case OBJ_DRIVE_DIGITAL_INPUTS:
        ioInterface()->handleDigitalInputChange(index, subIndex);
        break;
    case OBJ_DRIVE_ANALOG_INPUTS:
        ioInterface()->handleAnalogInputChange(index, subIndex);
        break;
    default:
        // The two input objects above are not passed on to the base; other indexes are.
        CEposDriveBase::handleProcDataChange(index, subIndex);
        break;
    }
}

int CEposDrive::initCommParam()
{
    const int result = CEposDriveBase::initCommParam();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // This must follow the base call, which would otherwise overwrite the choice. With 606Bh and
    // 2028h both mapped, the base picks the demand value and this line replaces it with the
    // averaged one.
    selectAveragedVelocityIfMapped(OBJ_VELOCITY_AVERAGED, 0);
    return 0;
}

const char* CEposDrive::getEmcyErrMsg(int code) const
{
    // Inside namespace Epos this name finds the EPOS table, which falls back to the CiA 402 one.
    return EmcyErrCode::toString(code);
}

int CEposDrive::readActualVelocity(int& velocity)
{
    return readVelocityFromSource(velocity, OBJ_VELOCITY_AVERAGED, 0);
}

int CEposDrive::readActualVelocityAveraged(int& velocity)
{
    return readProcData(&velocity, 4, OBJ_VELOCITY_AVERAGED, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CEposDrive::readActualCurrentAveraged(short& current)
{
    return readProcData(&current, 2, OBJ_CURRENT_AVERAGED, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CEposDrive::readActualFollowingError(int& followingError)
{
    // The 16-bit value goes through a short so that widening keeps the sign: FFFEh becomes -2, not
    // 65534. The output is assigned even when the read fails, so check the result first.
    short value = 0;
    const int result = readProcData(&value, 2, OBJ_FOLLOWING_ERROR, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
    followingError = value;
    return result;
}

int CEposDrive::readFirmwareVersion(unsigned short& version)
{
    return readObjDicEntry(&version, 2, OBJ_VERSION, SUB_SOFTWARE_VERSION, ENDIAN_CANOPEN);
}

int CEposDrive::readEncoderPulseNumber(unsigned int& pulseNumber)
{
    // The version decides how many bytes to read. If it can't be read, pulseNumber stays
    // untouched.
    const int version = readEposVersion();
    if (version < 0)
        return version; // reported by readEposVersion
    if (version == VERSION_WITH_SHORT_PULSE_NUMBER) {
        // Two bytes read straight into the 32-bit output would leave its other half unset; the
        // local makes 01F4h arrive as 500.
        unsigned short shortNumber = 0;
        const int result = readObjDicEntry(&shortNumber, 2, OBJ_ENCODER, SUB_PULSE_NUMBER, ENDIAN_CANOPEN);
        pulseNumber = shortNumber;
        return result;
    }
    return readObjDicEntry(&pulseNumber, 4, OBJ_ENCODER, SUB_PULSE_NUMBER, ENDIAN_CANOPEN);
}

int CEposDrive::readCustomPersistentMemory(unsigned char index, unsigned int& value)
{
    // The base checks the index and adds one, so index 0 reads sub-index 1.
    return readCustomMemory(OBJ_CUSTOM_MEMORY, index, value);
}

} // namespace Epos
} // namespace Zub
