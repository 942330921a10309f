// The common base of the CiA 402 operation modes: activating the mode
// (6060h/6061h), halt, quick stop and the waits on the status word. A mode
// object belongs to its drive device and holds nothing but its id: the mode
// that is active lives in the drive and is read anew whenever needed.
// Every wait polls the status word every 1 ms in the caller's thread.
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/profiles/ds402/StatusWord.h"

#include <functional>
#include <memory>

namespace Zub {
namespace DS402 {

class CDriveDevice;
class COperationModePrivate;

class PARLO_EXPORT COperationMode
{
public:
    // The 6060h/6061h values this system has mode objects for.
    enum eId : signed char {
        MODE_DEFAULT = 0,
        MODE_PROFILE_POSITION = 1,
        MODE_VELOCITY = 2,
        MODE_PROFILE_VELOCITY = 3,
        MODE_HOMING = 6,
    };
    static constexpr unsigned int DefaultTimeoutMsec = 1000;

    COperationMode(CDriveDevice* drive, signed char modeId);
    COperationMode(const COperationMode&) = delete;
    COperationMode& operator=(const COperationMode&) = delete;

protected:
    friend class CDriveDevice;
    // On "CAN Event", while the drive reports this mode in 6061h.
    virtual void handleStatuswordChange(CStatusWord statusWord, unsigned short changedBits);

public:
    virtual ~COperationMode();
    // Halts, writes 6060h and waits for 6061h; nothing when already active.
    virtual int writeActivateMode();
    // 1 when 6061h shows this mode, 0 when not, or a negative code.
    virtual int readIsModeActive();
    virtual int haltMovement();
    // Quick stop, then back to operation enabled with the halt bit set when
    // the drive was enabled: by 010Fh, or by the enable sequence when the
    // drive went on to switch on disabled. A drive that does not get back
    // gives the error (-1602 while its ramp outlasts the 1000 ms wait), and
    // so does one that shows no status word from after the quick stop: 0
    // means that the drive itself showed it back.
    virtual int stopQuickly();
    virtual int isMoving(bool& moving);
    virtual int readActualVelocity(int& velocity);
    virtual int init();
    virtual int waitForTargetReachedFlagSet(unsigned int timeoutMs);
    virtual int waitForTargetReachedFlagCleared(unsigned int timeoutMs);

    signed char typeId() const;
    CDriveDevice* drive() const;

    // -1601 when 6061h does not show the mode in time.
    int waitForOperationModeActivated(unsigned int timeoutMs);
    // -1602 when the drive does not reach quick stop active in time; the
    // drive is asked by SDO before the wait gives up, and one that does not
    // answer gives -1602 too.
    int waitForQuickStopActive(unsigned int timeoutMs);
    // Ends with one status-word read by SDO; -1602 when that still does
    // not show the bits set (cleared).
    int waitForStatusWordBitsSet(unsigned short mask, unsigned int timeoutMs);
    int waitForStatusWordBitsCleared(unsigned short mask, unsigned int timeoutMs);

protected:
    explicit COperationMode(std::unique_ptr<COperationModePrivate> d);
    // Activates the mode unless 6061h shows it already; activated tells
    // which. 0 or the (reported) negative code.
    int activateUnlessActive(bool& activated);
    COperationModePrivate* d_func() { return d.get(); }
    const COperationModePrivate* d_func() const { return d.get(); }

private:
    using StatusWordTest = std::function<bool(CStatusWord)>;

    int waitForStatusWordBits(unsigned short mask, bool set, unsigned int timeoutMs);
    // Polls the status word (image) until it meets isShown, and when it
    // does not in time reads it once more by SDO and tests that word, the
    // drive's own, with isMet; -1602 when that does not meet it either or
    // fails. The last word read comes back.
    int waitForStatusWord(const StatusWordTest& isShown, const StatusWordTest& isMet,
                          unsigned int timeoutMs, CStatusWord& statusWord);
    // The polls alone; -1602 when the image does not meet the test in time.
    int pollStatusWord(const StatusWordTest& isMet, unsigned int timeoutMs,
                       CStatusWord& statusWord);
    // After the quick stop and 010Fh; enableResult is that write's result.
    // isAnswer tells of each polled word whether the drive sent it after
    // the quick stop.
    int returnToOperationEnabled(const StatusWordTest& isAnswer, int enableResult);

    std::unique_ptr<COperationModePrivate> d;
};

} // namespace DS402
} // namespace Zub
