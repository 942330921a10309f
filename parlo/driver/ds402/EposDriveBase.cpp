/*
 * Gives the EPOS drives their common behaviour on top of the CiA 402 drive device. During set-up
 * initCommParam looks at the process image and stores a velocity source in the private part;
 * readVelocityFromSource later follows that source on each call. A derived drive passes in its own
 * private part, and may let its averaged velocity object take over the source after the base
 * set-up. The remaining methods read or write single drive objects, or translate values such as
 * the product code and the bit rate. The source and the handshake flag are atomics, so they can be
 * read without a lock.
 */
#include "parlo/driver/ds402/EposDriveBase.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/ProcessDataImage.h"
#include "parlo/driver/ds402/EposDriveBase_p.h"
#include "parlo/driver/ds402/EposHomingMode.h"
#include "parlo/driver/ds402/EposProfilePositionMode.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace Epos {

namespace {
constexpr unsigned short OBJ_NODE_ID = 0x2000;
constexpr unsigned short OBJ_CAN_BITRATE = 0x2001;
constexpr unsigned short OBJ_IDENTITY = 0x1018;
constexpr unsigned char SUB_PRODUCT_CODE = 2;
constexpr unsigned short OBJ_VELOCITY_DEMAND_VALUE = 0x606B;
constexpr unsigned short OBJ_VELOCITY_ACTUAL_VALUE = 0x606C;
constexpr unsigned short BIT_REFERENCED_TO_HOME = 0x8000;
constexpr unsigned int VERSION_SHIFT = 20;
constexpr unsigned int VERSION_MASK = 0xF;
constexpr unsigned char CUSTOM_MEMORY_SIZE = 4;
} // namespace

CEposDriveBasePrivate::CEposDriveBasePrivate() = default;
CEposDriveBasePrivate::~CEposDriveBasePrivate() = default;

// For a drive without further private data; derived classes use the protected constructor with a
// private part derived from this one.
CEposDriveBase::CEposDriveBase(CRemoteDevice* node)
    : CEposDriveBase(std::make_unique<CEposDriveBasePrivate>(), node)
{
}

CEposDriveBase::CEposDriveBase(std::unique_ptr<CEposDriveBasePrivate> priv, CRemoteDevice* node)
    : DS402::CDriveDevice(std::move(priv), node, 0)
{
}

CEposDriveBase::~CEposDriveBase() = default;

CEposDriveBasePrivate* CEposDriveBase::d_func()
{
    return static_cast<CEposDriveBasePrivate*>(DS402::CDriveDevice::d_func());
}

const CEposDriveBasePrivate* CEposDriveBase::d_func() const
{
    return static_cast<const CEposDriveBasePrivate*>(DS402::CDriveDevice::d_func());
}

DS402::COperationMode* CEposDriveBase::createOperationMode(signed char modeId)
{
    // Homing modes made here are of the EPOS generation, which means home position object 2081h
    // and method 35.
    switch (modeId) {
    case DS402::COperationMode::MODE_PROFILE_POSITION:
        return new CEposProfilePositionMode(this);
    case DS402::COperationMode::MODE_HOMING:
        return new CEposHomingMode(this, CEposHomingMode::EPOS);
    default:
        return DS402::CDriveDevice::createOperationMode(modeId);
    }
}

int CEposDriveBase::initCommParam()
{
    const int result = DS402::CDriveDevice::initCommParam();
    if (result < 0)
        return result;
    const CProcessDataImage* image = processDataImage();
    // Without an image nothing can be looked up, so the source keeps its value and set-up still
    // succeeds.
    if (image == nullptr)
        return 0;
    // The demand value is tested first and wins when both objects are mapped. With neither mapped,
    // the source stays as it was: the demand value initially, or the choice of an earlier call.
    // The image is searched by the index that logicalDeviceObjDictIdx returns, while the read
    // methods pass the plain one.
    if (image->containsProcDataEntry(logicalDeviceObjDictIdx(OBJ_VELOCITY_DEMAND_VALUE), 0,
                                     CProcessDataImage::PROCDATA_INPUT))
        d_func()->actualVelocitySource = VELOCITY_SOURCE_DEMAND;
    else if (image->containsProcDataEntry(logicalDeviceObjDictIdx(OBJ_VELOCITY_ACTUAL_VALUE), 0,
                                          CProcessDataImage::PROCDATA_INPUT))
        d_func()->actualVelocitySource = VELOCITY_SOURCE_STANDARD;
    return 0;
}

void CEposDriveBase::selectAveragedVelocityIfMapped(unsigned short index, unsigned char subIndex)
{
    const CProcessDataImage* image = processDataImage();
    // Call this after initCommParam of this class, which may set the source again. An object that
    // isn't mapped leaves the choice alone.
    if (image != nullptr
        && image->containsProcDataEntry(logicalDeviceObjDictIdx(index), subIndex, CProcessDataImage::PROCDATA_INPUT))
        d_func()->actualVelocitySource = VELOCITY_SOURCE_AVERAGED;
}

CEposHomingMode* CEposDriveBase::homingMode() const
{
    // The cast also gives null when the homing mode is of another type, so callers must test the
    // pointer.
    return dynamic_cast<CEposHomingMode*>(DS402::CDriveDevice::homingMode());
}

void CEposDriveBase::enableSimplifiedHandshake(bool enable)
{
    // Just sets the flag; nothing is sent to the drive.
    d_func()->simplifiedHandshake = enable;
}

bool CEposDriveBase::isSimplifiedHandshakeEnabled() const
{
    return d_func()->simplifiedHandshake;
}

CEposDriveBase::eActualVelocitySource CEposDriveBase::actualVelocitySource() const
{
    return static_cast<eActualVelocitySource>(d_func()->actualVelocitySource.load());
}

int CEposDriveBase::readVelocityFromSource(int& velocity, unsigned short averagedIndex,
                                           unsigned char averagedSubIndex)
{
    // The source is loaded once per call, so a change from another thread can't mix two sources in
    // one reading. The averaged index and sub-index matter in the first case alone.
    switch (actualVelocitySource()) {
    case VELOCITY_SOURCE_AVERAGED:
        return readProcData(&velocity, 4, averagedIndex, averagedSubIndex, ENDIAN_CANOPEN,
                            TRANSFER_MODE_PROCESS_IMAGE);
    case VELOCITY_SOURCE_DEMAND:
        return readVelocityDemandValue(velocity);
    default:
        // The call names the base class on purpose: a plain readActualVelocity would reach the
        // override in CEposDrive, which calls this method again without end.
        return DS402::CDriveDevice::readActualVelocity(velocity);
    }
}

int CEposDriveBase::readVelocityDemandValue(int& velocity)
{
    return readProcData(&velocity, 4, OBJ_VELOCITY_DEMAND_VALUE, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

long CEposDriveBase::readIsPositionReferencedToHome()
{
    DS402::CStatusWord statusWord;
    // SDO mode is requested here, unlike the velocity reads, which use the process image mode.
    const int result = readStatusWord(statusWord, TRANSFER_MODE_SDO);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // A status word of 8637h gives 1 and 0637h gives 0. Since errors are negative, callers should
    // compare with 1 rather than test for non-zero.
    return statusWord.isBitmaskSet(BIT_REFERENCED_TO_HOME) ? 1 : 0;
}

int CEposDriveBase::readEposVersion()
{
    unsigned int productCode = 0;
    const int result = readObjDicEntry(&productCode, 4, OBJ_IDENTITY, SUB_PRODUCT_CODE, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // A product code of 02100000h shifted by 20 is 21h, and the mask leaves version 1. The result
    // lies between 0 and 15, so it can't be mistaken for an error code.
    return static_cast<int>((productCode >> VERSION_SHIFT) & VERSION_MASK);
}

int CEposDriveBase::readNodeId(unsigned char& nodeId)
{
    return readObjDicEntry(&nodeId, 1, OBJ_NODE_ID, 0, ENDIAN_CANOPEN);
}

int CEposDriveBase::writeNodeId(unsigned char nodeId)
{
    return writeObjDicEntry(&nodeId, 1, OBJ_NODE_ID, 0, ENDIAN_CANOPEN);
}

int CEposDriveBase::writeCANBitrate(eBaudRate rate)
{
    bool known = false;
    // The flag has to decide, not the code, because 9 stands both for automatic detection and for
    // an unknown rate. The code is widened to 16 bits since two bytes are written.
    const unsigned short code = toEposCANBitRate(rate, &known);
    if (!known)
        return -ZUB_ERR_OP_NOT_SUPPORTED;
    return writeObjDicEntry(&code, 2, OBJ_CAN_BITRATE, 0, ENDIAN_CANOPEN);
}

unsigned char CEposDriveBase::toEposCANBitRate(eBaudRate rate, bool* ok)
{
    // Starting at 9 gives unknown rates a defined code. The numbers aren't consecutive: 5 and 8
    // are not returned.
    unsigned char code = 9;
    bool known = true;
    switch (rate) {
    case BAUDRATE_1000K:
        code = 0;
        break;
    case BAUDRATE_800K:
        code = 1;
        break;
    case BAUDRATE_500K:
        code = 2;
        break;
    case BAUDRATE_250K:
        code = 3;
        break;
    case BAUDRATE_125K:
        code = 4;
        break;
    case BAUDRATE_50K:
        code = 6;
        break;
    case BAUDRATE_20K:
        code = 7;
        break;
    case BAUDRATE_AUTO:
        code = 9;
        break;
    default:
        known = false;
        break;
    }
    // A caller that doesn't need to tell an unknown rate from automatic detection may pass null.
    if (ok != nullptr)
        *ok = known;
    return code;
}

int CEposDriveBase::readCustomMemory(unsigned short memoryObject, unsigned char index, unsigned int& value)
{
    if (!PARLO_CHECK(index < CUSTOM_MEMORY_SIZE, "Index < 4"))
        return -ZUB_ERR_PARAM_RANGE;
    // The custom values start at sub-index 1, so index 0 to 3 becomes sub-index 1 to 4. The check
    // above comes first, so a bad index causes no transfer and leaves value unchanged.
    return readObjDicEntry(&value, 4, memoryObject, static_cast<unsigned char>(index + 1), ENDIAN_CANOPEN);
}

} // namespace Epos
} // namespace Zub
