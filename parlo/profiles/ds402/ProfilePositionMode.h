// CiA 402 profile position mode (id 1): target position (607Ah) and profile
// velocity (6081h) go into the process data image and leave with the control
// word that starts the move; the operations complete the set-point handshake
// (bit 4 of the control word, bit 12 of the status word) before they return
// and leave the move running in the drive.
#pragma once

#include "parlo/device/LogicalDevice.h"
#include "parlo/profiles/ds402/ControlWord.h"
#include "parlo/profiles/ds402/ProfiledMotionMode.h"

namespace Zub {
namespace DS402 {

class PARLO_EXPORT CProfilePositionMode : public CProfiledMotionMode
{
public:
    explicit CProfilePositionMode(CDriveDevice* drive);
    ~CProfilePositionMode() override;

    // Under the device-access lock, waits included. Velocity 0 only halts.
    // -1602 when the drive does not acknowledge the set-point; the new
    // set-point bit is cleared again then, so the next move has its edge.
    virtual int moveToPos(int target, unsigned int velocity, bool relative, bool changeImmediately);
    // The same with the target and velocity already in the drive.
    virtual int startMove(bool relative, bool changeImmediately);
    // 1 or 0, or a negative code.
    virtual int readTargetReachedFlag();
    virtual int readSetPointAcknowledge();
    virtual int waitForSetPointAcknowlegeCleared(unsigned int timeoutMs);
    // Under the device-access lock.
    virtual int writeProfileVelocity(unsigned int velocity, eTimeOfTransmission time);

    // Under the device-access lock.
    int writeTargetPosition(int position, eTimeOfTransmission time);

protected:
    explicit CProfilePositionMode(std::unique_ptr<COperationModePrivate> d);

    // Enable operation with the new set-point bit, plus relative (bit 6) and
    // change immediately (bit 5).
    static CControlWord setPointControlWord(bool relative, bool changeImmediately);
    // What every move starts with: the mode activated, then, unless the
    // velocity is 0 and the move only halts (halted set, the halt's result
    // returned), the status word read.
    int beginMove(unsigned int velocity, CStatusWord& statusWord, bool& halted);
    // Target and velocity into the image, to leave with the control word.
    int writeSetPointValues(int target, unsigned int velocity);
    // Sends the set-point's control word, waits for the acknowledge and
    // takes bit 4 back, on failure as well; warn adds the warning log of a
    // missing acknowledge.
    int sendSetPoint(bool relative, bool changeImmediately, bool warn);
};

} // namespace DS402
} // namespace Zub
