/*
 * Adapts the CiA 402 homing mode to the EPOS generations, which differ here in the home position
 * object and in the method number for homing on the current position. The generation is fixed at
 * construction and both values are derived from it. init loads the drive's home position as the
 * default, and findHomeWithDefaultParam writes that default back before it starts a run.
 * restoreActualPosition lends the shared sequence this class's way of reading and writing the home
 * position.
 */
#include "parlo/driver/ds402/EposHomingMode.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds402/EposDriveBase.h"
#include "parlo/profiles/ds402/HomingMode_p.h"

#include <atomic>

namespace Zub {
namespace Epos {

namespace {
constexpr unsigned short OBJ_EPOS_HOME_POSITION = 0x2081;
constexpr unsigned short OBJ_EPOS4_HOME_POSITION = 0x30B0;
constexpr signed char EPOS_METHOD_CURRENT_POSITION = 35;
constexpr signed char EPOS4_METHOD_CURRENT_POSITION = 37;
} // namespace

class CEposHomingModePrivate : public DS402::CHomingModePrivate
{
public:
    CEposHomingModePrivate(DS402::CDriveDevice* owner, CEposHomingMode::eEposVersion generation)
        : DS402::CHomingModePrivate(owner)
        , version(generation)
    {
    }

    // Read while the drive is set up, used by callers of any thread.
    std::atomic<int> defaultHomePosition{0};
    // Constant for the object's life, so it can be read from any thread without a lock.
    const CEposHomingMode::eEposVersion version;
};

CEposHomingMode::CEposHomingMode(CEposDriveBase* drive, eEposVersion version)
    : DS402::CHomingMode(std::make_unique<CEposHomingModePrivate>(drive, version))
{
}

CEposHomingMode::~CEposHomingMode() = default;

CEposHomingModePrivate* CEposHomingMode::d_func()
{
    return static_cast<CEposHomingModePrivate*>(DS402::CHomingMode::d_func());
}

const CEposHomingModePrivate* CEposHomingMode::d_func() const
{
    return static_cast<const CEposHomingModePrivate*>(DS402::CHomingMode::d_func());
}

CEposHomingMode::eEposVersion CEposHomingMode::eposVersion() const
{
    return d_func()->version;
}

unsigned short CEposHomingMode::homePositionObjDicIndex() const
{
    // EPOS is 0 and EPOS4 is 1, so the comparison sends 0 to 2081h and 1 to 30B0h. A new
    // generation above 0 would get the EPOS4 values here and in the next method.
    return eposVersion() <= EPOS ? OBJ_EPOS_HOME_POSITION : OBJ_EPOS4_HOME_POSITION;
}

signed char CEposHomingMode::homingMethodCurrentPosition() const
{
    return eposVersion() <= EPOS ? EPOS_METHOD_CURRENT_POSITION : EPOS4_METHOD_CURRENT_POSITION;
}

int CEposHomingMode::init()
{
    int result = DS402::CHomingMode::init();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    int position = 0;
    result = drive()->readObjDicEntry(&position, 4, homePositionObjDicIndex(), 0, ENDIAN_CANOPEN);
    // A failed read leaves the default as it was, and its code is returned. A successful one
    // replaces any default set before init, so call setDefaultHomePosition afterwards.
    if (result == 0)
        d_func()->defaultHomePosition = position;
    return result;
}

int CEposHomingMode::readHomePosition(int& position)
{
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->readProcData(&position, 4, homePositionObjDicIndex(), 0, ENDIAN_CANOPEN,
                                 TRANSFER_MODE_PROCESS_IMAGE);
}

int CEposHomingMode::writeHomePosition(int position)
{
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->writeProcData(&position, 4, homePositionObjDicIndex(), 0, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
}

int CEposHomingMode::getDefaultHomePosition() const
{
    return d_func()->defaultHomePosition;
}

void CEposHomingMode::setDefaultHomePosition(int position)
{
    // Nothing is sent yet: after setting 500, the drive gets it when findHomeWithDefaultParam
    // runs.
    d_func()->defaultHomePosition = position;
}

int CEposHomingMode::findHomeWithDefaultParam()
{
    // Spans the write and the start of homing, so no other holder of the lock can change the home
    // position in between. writeHomePosition takes the guard again, so the lock must allow nesting
    // on one thread.
    CLogicalDeviceAccessGuard guard(drive());
    const int result = writeHomePosition(getDefaultHomePosition());
    // If the write fails no run is started, as it would use the drive's old home position.
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return findHomeWithDefaultMethod();
}

int CEposHomingMode::restoreActualPosition(int position)
{
    // The reader comes first, then the writer; both pass the value through unchanged, without
    // negating it.
    const CHomeReference homePosition{[this](int& value) { return readHomePosition(value); },
                                      [this](int value) { return writeHomePosition(value); }};
    return restorePositionWith(homingMethodCurrentPosition(), position, homePosition);
}

} // namespace Epos
} // namespace Zub
