/*
 * Checks each move against the software position limits held by CSmcDrive and then leaves the
 * motion to the base class. A relative move that is to take effect at once is turned into an
 * absolute one from the position just read. If that target lies outside the limits, the motion is
 * halted, the counter reset through the homing mode, and the move sent after the counter reads 0.
 */
#include "parlo/driver/ds402/SmcProfilePositionMode.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds402/SmcDrive.h"
#include "parlo/profiles/ds402/HomingMode.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"

#include <climits>

namespace Zub {
namespace Nanotec {

CSmcProfilePositionMode::CSmcProfilePositionMode(CSmcDrive* drive)
    : DS402::CProfilePositionMode(drive)
{
}

CSmcProfilePositionMode::~CSmcProfilePositionMode() = default;

int CSmcProfilePositionMode::moveToPos(int target, unsigned int velocity, bool relative, bool changeImmediately)
{
    auto* smc = dynamic_cast<CSmcDrive*>(drive());
    // On another kind of drive the int range applies, which no target can leave.
    const long long minimum = smc != nullptr ? smc->softwarePositionLimitMin() : INT_MIN;
    const long long maximum = smc != nullptr ? smc->softwarePositionLimitMax() : INT_MAX;
    if (target < minimum || target > maximum)
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_PARAM_RANGE);
    if (!(relative && changeImmediately))
        return DS402::CProfilePositionMode::moveToPos(target, velocity, relative, changeImmediately);

    int actual = 0;
    int result = drive()->readActualPosition(actual);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Added in 64 bits, since the sum of two ints may overflow. With limits of -1000 and 1000,
    // position 900 and distance 200 give 1100, which takes the reset path below.
    const long long absolute = static_cast<long long>(actual) + target;
    if (absolute >= minimum && absolute <= maximum)
        return DS402::CProfilePositionMode::moveToPos(static_cast<int>(absolute), velocity, false, changeImmediately);

    // The counter would leave the limits: it starts again from 0.
    result = haltMovement();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    DS402::CHomingMode* homing = drive()->homingMode();
    if (!PARLO_CHECK(homing != nullptr, "pHomingMode"))
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_DRIVE_POSITION_RESET);
    result = homing->resetPosition();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (actual == 0)
        return DS402::CProfilePositionMode::moveToPos(target, velocity, false, changeImmediately);
    // Waits before each read, about one second in all at 100 polls of 10 ms. A read error ends the
    // wait at once. In the example above the move then goes to 200, counted from the new zero.
    for (int read = 1; read <= MAX_COUNTER_RESET_POLLS; ++read) {
        CThread::sleep(COUNTER_RESET_POLL_MS);
        result = drive()->readActualPosition(actual);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        if (actual != 0)
            continue;
        // A counter that needed every poll counts as not reset.
        if (read == MAX_COUNTER_RESET_POLLS)
            break;
        return DS402::CProfilePositionMode::moveToPos(target, velocity, false, changeImmediately);
    }
    return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_DRIVE_POSITION_RESET);
}

} // namespace Nanotec
} // namespace Zub
