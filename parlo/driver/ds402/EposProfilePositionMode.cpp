/*
 * Shortens a profile position move when the drive uses its simplified handshake, and otherwise
 * leaves it to the base class.
 */
#include "parlo/driver/ds402/EposProfilePositionMode.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds402/EposDriveBase.h"

namespace Zub {
namespace Epos {

CEposProfilePositionMode::CEposProfilePositionMode(CEposDriveBase* drive)
    : DS402::CProfilePositionMode(drive)
{
}

CEposProfilePositionMode::~CEposProfilePositionMode() = default;

int CEposProfilePositionMode::moveToPos(int target, unsigned int velocity, bool relative, bool changeImmediately)
{
    const auto* epos = dynamic_cast<const CEposDriveBase*>(drive());
    if (epos == nullptr || !epos->isSimplifiedHandshakeEnabled())
        return DS402::CProfilePositionMode::moveToPos(target, velocity, relative, changeImmediately);

    // Covers values and control word, so that another caller's set-point cannot slip in between.
    CLogicalDeviceAccessGuard guard(drive());
    DS402::CStatusWord statusWord;
    bool halted = false;
    int result = beginMove(velocity, statusWord, halted);
    // A halted start also ends here, with beginMove's result and no set-point written.
    if (result < 0 || halted)
        return result;
    result = writeSetPointValues(target, velocity);
    if (result < 0)
        return result;
    // Sent last, because it makes the drive take the values written above.
    return drive()->writeCtrlWord(setPointControlWord(relative, changeImmediately), TRANSMIT_IMMEDIATELY);
}

} // namespace Epos
} // namespace Zub
