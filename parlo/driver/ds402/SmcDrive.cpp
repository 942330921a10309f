/*
 * Adapts the general CiA 402 drive to a controller that may run without an encoder. initCommParam
 * reads the encoder increments and the two software position limits into CSmcDrivePrivate; from
 * then on hasEncoder decides where the actual position comes from, and the limits are handed out
 * through their getters. Before that set-up the drive counts as having no encoder and no bounds.
 * Velocity and current are answered without asking the device.
 */
#include "parlo/driver/ds402/SmcDrive.h"

#include "parlo/device/DeviceEvent.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/driver/ds402/SmcProfilePositionMode.h"
#include "parlo/driver/ds402/SmcVelocityMode.h"
#include "parlo/profiles/ds402/DriveDevice_p.h"
#include "parlo/profiles/ds402/DriveTrace.h"

#include <atomic>
#include <climits>

namespace Zub {
namespace Nanotec {

namespace {
constexpr unsigned short OBJ_POSITION_DEMAND_VALUE = 0x6062;
constexpr unsigned short OBJ_POSITION_ENCODER_RESOLUTION = 0x608F;
constexpr unsigned char SUB_ENCODER_INCREMENTS = 1;
} // namespace

class CSmcDrivePrivate : public DS402::CDriveDevicePrivate
{
public:
    // Read in initCommParam on the set-up thread, used by callers of any thread.
    std::atomic<bool> hasEncoder{false};
    // The full int range stands for no limit until initCommParam has stored the drive's own value.
    std::atomic<int> minimumPositionLimit{INT_MIN};
    std::atomic<int> maximumPositionLimit{INT_MAX};
};

CSmcDrive::CSmcDrive(CRemoteDevice* node)
    : DS402::CDriveDevice(std::make_unique<CSmcDrivePrivate>(), node, 0)
{
    // Virtual calls made while this constructor runs reach the overrides of this class, not those
    // of a class derived from it.
    addOperationMode(DS402::COperationMode::MODE_PROFILE_POSITION);
    addOperationMode(DS402::COperationMode::MODE_VELOCITY);
    addOperationMode(DS402::COperationMode::MODE_HOMING);
}

CSmcDrive::~CSmcDrive() = default;

CSmcDrivePrivate* CSmcDrive::d_func()
{
    // The cast holds because the constructor hands a CSmcDrivePrivate to the base class; a
    // different private object there would make it invalid.
    return static_cast<CSmcDrivePrivate*>(DS402::CDriveDevice::d_func());
}

const CSmcDrivePrivate* CSmcDrive::d_func() const
{
    return static_cast<const CSmcDrivePrivate*>(DS402::CDriveDevice::d_func());
}

DS402::COperationMode* CSmcDrive::createOperationMode(signed char modeId)
{
    switch (modeId) {
    case DS402::COperationMode::MODE_PROFILE_POSITION:
        return new CSmcProfilePositionMode(this);
    case DS402::COperationMode::MODE_VELOCITY:
        return new CSmcVelocityMode(this);
    default:
        return DS402::CDriveDevice::createOperationMode(modeId);
    }
}

// Runs the base set-up first, then stops at the first failing read. Values stored up to then
// remain: if the maximum cannot be read, the new minimum is kept while maximum and encoder flag
// stay as they were.
int CSmcDrive::initCommParam()
{
    int result = DS402::CDriveDevice::initCommParam();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    unsigned int increments = 1;
    result = readObjDicEntry(&increments, 4, OBJ_POSITION_ENCODER_RESOLUTION, SUB_ENCODER_INCREMENTS, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    int limit = 0;
    result = readSoftwarePositionLimit(DS402::SOFTWARE_POSITION_LIMIT_MIN, &limit);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    d_func()->minimumPositionLimit = limit;
    result = readSoftwarePositionLimit(DS402::SOFTWARE_POSITION_LIMIT_MAX, &limit);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    d_func()->maximumPositionLimit = limit;
    // A resolution of 1 counts as no encoder: 1 gives false, 2000 gives true. The flag is set
    // last, once all reads have succeeded.
    d_func()->hasEncoder = increments > 1;
    return 0;
}

bool CSmcDrive::hasEncoder() const
{
    return d_func()->hasEncoder;
}

int CSmcDrive::softwarePositionLimitMin() const
{
    return d_func()->minimumPositionLimit;
}

int CSmcDrive::softwarePositionLimitMax() const
{
    return d_func()->maximumPositionLimit;
}

int CSmcDrive::readActualPosition(int& position)
{
    if (hasEncoder())
        return DS402::CDriveDevice::readActualPosition(position);
    // The demand is where the drive was told to be, so without an encoder lost steps do not show
    // in this value.
    return readProcData(&position, 4, OBJ_POSITION_DEMAND_VALUE, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CSmcDrive::readActualVelocity(int& velocity)
{
    // The result is 0 as well, so a caller cannot tell this value from a real standstill by the
    // return code; the trace line is the sign.
    velocity = 0;
    DS402::traceUnsupportedActualValue(*this, "velocity");
    return 0;
}

int CSmcDrive::readActualCurrent(short& current)
{
    current = 0;
    DS402::traceUnsupportedActualValue(*this, "current");
    return 0;
}

void CSmcDrive::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    // The demand stands in for the actual position, so its change is announced under the same
    // event. Other objects take the base class's path.
    if (baseObjdDicIndex(index) == OBJ_POSITION_DEMAND_VALUE)
        emitDeviceEvent(EVENT_ACTUAL_POSITION_CHANGED);
    else
        DS402::CDriveDevice::handleProcDataChange(index, subIndex);
}

unsigned short CSmcDrive::toSmcDriveCANBitrate(eBaudRate rate, bool* ok)
{
    // Remains in place for a rate outside the switch, so a caller passing null for ok can still
    // recognise an unknown rate by the 9.
    unsigned short code = 9;
    bool known = true;
    switch (rate) {
    case BAUDRATE_20K:
        code = 130;
        break;
    case BAUDRATE_50K:
        code = 131;
        break;
    case BAUDRATE_125K:
        code = 132;
        break;
    case BAUDRATE_250K:
        code = 133;
        break;
    case BAUDRATE_500K:
        code = 134;
        break;
    case BAUDRATE_1000K:
        code = 135;
        break;
    default:
        known = false;
        break;
    }
    if (ok != nullptr)
        *ok = known;
    return code;
}

} // namespace Nanotec
} // namespace Zub
