#include "parlo/profiles/ds402/OperationMode.h"

#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds402/DriveObjects_p.h"
#include "parlo/profiles/ds402/DriveTrace.h"
#include "parlo/profiles/ds402/OperationMode_p.h"
#include "zub/ErrorCodes.h"
#include "zub/PollingTimer.h"
#include "zub/Thread.h"

namespace Zub {
namespace DS402 {

namespace {
constexpr unsigned short OBJ_VELOCITY_ACTUAL_VALUE = 0x606C;
constexpr unsigned int POLL_MS = 1;

// The device state a status word shows: bit 5 belongs to it only in the
// states where it tells quick stop active from operation enabled and the
// states before.
unsigned char deviceState(CStatusWord statusWord)
{
    const auto low = static_cast<unsigned char>(statusWord.data() & 0x4F);
    const bool bit5Free = low == 0x00 || low == 0x40 || low == 0x08 || low == 0x0F;
    return bit5Free ? low : static_cast<unsigned char>(statusWord.data() & 0x6F);
}

// Tells the polled status words that a drive sent after a command from the
// one it sent before. A drive that no longer answers (unplugged, NMT
// stopped) still shows that one, as the image keeps the last word that
// arrived. The first word in another state than before the command is the
// drive's answer, and so is every word polled after it: the image takes
// them in the order the drive sent them.
class CAnswerToCommand
{
public:
    explicit CAnswerToCommand(CStatusWord before)
        : m_before(deviceState(before))
    {
    }
    // Every polled word in turn; true from the answer on.
    bool isAnswer(CStatusWord statusWord)
    {
        m_answered = m_answered || deviceState(statusWord) != m_before;
        return m_answered;
    }

private:
    const unsigned char m_before;
    bool m_answered = false;
};
} // namespace

COperationMode::COperationMode(CDriveDevice* drive, signed char modeId)
    : d(new COperationModePrivate(drive, modeId))
{
}

COperationMode::COperationMode(std::unique_ptr<COperationModePrivate> priv)
    : d(std::move(priv))
{
}

COperationMode::~COperationMode() = default;

signed char COperationMode::typeId() const
{
    return d->modeId;
}

CDriveDevice* COperationMode::drive() const
{
    return d->drive;
}

void COperationMode::handleStatuswordChange(CStatusWord, unsigned short)
{
}

int COperationMode::init()
{
    return 0;
}

int COperationMode::readIsModeActive()
{
    signed char active = 0;
    const int result =
        drive()->readProcData(&active, 1, DriveObjects::OBJ_MODES_OF_OPERATION_DISPLAY, 0,
                              ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
    PARLO_LOG(StackDiag::LEVEL_INFO, "Mode active: %d", active);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return active == d->modeId ? 1 : 0;
}

int COperationMode::writeActivateMode()
{
    int result = readIsModeActive();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (result == 1) {
        PARLO_LOG(StackDiag::LEVEL_INFO, "Write mode not necessary, mode already active: %d.", d->modeId);
        return 0;
    }
    result = haltMovement();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    PARLO_LOG(StackDiag::LEVEL_INFO, "Write Operation mode: %d", d->modeId);
    // A refused write shows as the mode not becoming active.
    drive()->writeOperationMode(d->modeId, TRANSMIT_IMMEDIATELY);
    return waitForOperationModeActivated(DefaultTimeoutMsec);
}

int COperationMode::activateUnlessActive(bool& activated)
{
    activated = false;
    int result = readIsModeActive();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (result == 1)
        return 0;
    activated = true;
    result = writeActivateMode();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return 0;
}

int COperationMode::waitForOperationModeActivated(unsigned int timeoutMs)
{
    const CPollingTimer deadline(timeoutMs);
    for (;;) {
        const int result = readIsModeActive();
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        if (result == 1)
            return 0;
        CThread::sleep(POLL_MS);
        if (deadline.isExpired())
            return -ZUB_ERR_DRIVE_OP_MODE;
    }
}

int COperationMode::haltMovement()
{
    return drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION_HALT, TRANSMIT_IMMEDIATELY);
}

int COperationMode::stopQuickly()
{
    // Only a drive that was enabled is brought back: a quick stop enables no
    // drive that was disabled before it. The stop goes out even when the
    // state cannot be read.
    CStatusWord before;
    const int readResult = drive()->readStatusWord(before, TRANSFER_MODE_PROCESS_IMAGE);
    if (readResult < 0)
        PARLO_REPORT_ERROR("Return code ", readResult);
    int result = drive()->writeCtrlWord(CControlWord::QUICK_STOP, TRANSMIT_IMMEDIATELY);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // The drive goes back to operation enabled whether or not it reported
    // the quick stop. It comes back halted: without the halt bit a drive in
    // a velocity mode would take up its old target velocity again. The next
    // move clears the bit, as after any halt. The wait is that of
    // waitForQuickStopActive; its polls also tell whether the drive answered.
    CAnswerToCommand answer(before);
    const auto isQuickStop = [](CStatusWord word) { return word.isQuickStop(); };
    const auto isQuickStopNoted = [&](CStatusWord word) {
        answer.isAnswer(word);
        return isQuickStop(word);
    };
    CStatusWord statusWord;
    waitForStatusWord(isQuickStopNoted, isQuickStop, DefaultTimeoutMsec, statusWord);
    result = drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION_HALT, TRANSMIT_IMMEDIATELY);
    if (result < 0)
        return result;
    if (readResult < 0)
        return readResult;
    if (!before.isOperationEnabled() && !before.isQuickStop())
        return result;
    return returnToOperationEnabled([&answer](CStatusWord word) { return answer.isAnswer(word); }, result);
}

int COperationMode::returnToOperationEnabled(const StatusWordTest& isAnswer, int enableResult)
{
    // Quick stop option codes 5 to 8 (605Ah) keep the drive in quick stop
    // active, and enable operation (010Fh) takes it back to operation
    // enabled. With 1 to 4 (2 is the profile's default) the drive ignores
    // it, ends its ramp and goes on to switch on disabled by itself; the
    // enable sequence brings it back from there, also with the halt bit set.
    // The image's word counts once it is the drive's answer: one from
    // before the quick stop shows operation enabled also where the drive
    // no longer answers. The drive's own word at the deadline is newer by
    // itself.
    CStatusWord statusWord;
    int result = waitForStatusWord([&](CStatusWord word) { return isAnswer(word) && !word.isQuickStop(); },
                                   [](CStatusWord word) { return !word.isQuickStop(); }, DefaultTimeoutMsec,
                                   statusWord);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (statusWord.isOperationEnabled())
        return enableResult;
    result = drive()->writeEnableState();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return result;
}

int COperationMode::waitForQuickStopActive(unsigned int timeoutMs)
{
    const auto isQuickStop = [](CStatusWord word) { return word.isQuickStop(); };
    CStatusWord statusWord;
    return waitForStatusWord(isQuickStop, isQuickStop, timeoutMs, statusWord);
}

int COperationMode::waitForStatusWord(const StatusWordTest& isShown, const StatusWordTest& isMet,
                                      unsigned int timeoutMs, CStatusWord& statusWord)
{
    const int result = pollStatusWord(isShown, timeoutMs, statusWord);
    if (result != -ZUB_ERR_DRIVE_STATUS_TIMEOUT)
        return result;
    // The image lags behind the drive, and its last look may be older than
    // the deadline by as long as this thread was held up (PDOs queued on a
    // busy "CAN Event", a stalled process): the drive itself has the last
    // word. A drive that does not give it has not shown the state either.
    const int last = drive()->readStatusWord(statusWord, TRANSFER_MODE_SDO);
    if (last < 0) {
        PARLO_REPORT_ERROR("Return code ", last);
        return -ZUB_ERR_DRIVE_STATUS_TIMEOUT;
    }
    return isMet(statusWord) ? 0 : -ZUB_ERR_DRIVE_STATUS_TIMEOUT;
}

int COperationMode::pollStatusWord(const StatusWordTest& isMet, unsigned int timeoutMs,
                                   CStatusWord& statusWord)
{
    const CPollingTimer deadline(timeoutMs);
    for (;;) {
        const int result = drive()->readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        if (isMet(statusWord))
            return 0;
        CThread::sleep(POLL_MS);
        if (deadline.isExpired())
            return -ZUB_ERR_DRIVE_STATUS_TIMEOUT;
    }
}

int COperationMode::isMoving(bool& moving)
{
    CStatusWord statusWord;
    const int result = drive()->readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    moving = statusWord.isOperationEnabled()
        && statusWord.isBitmaskCleared(CStatusWord::BIT_TARGET_REACHED | CStatusWord::BIT_INTERNAL_LIMIT);
    return result;
}

int COperationMode::readActualVelocity(int& velocity)
{
    return drive()->readProcData(&velocity, 4, OBJ_VELOCITY_ACTUAL_VALUE, 0, ENDIAN_CANOPEN,
                                 TRANSFER_MODE_PROCESS_IMAGE);
}

int COperationMode::waitForStatusWordBitsSet(unsigned short mask, unsigned int timeoutMs)
{
    return waitForStatusWordBits(mask, true, timeoutMs);
}

int COperationMode::waitForStatusWordBitsCleared(unsigned short mask, unsigned int timeoutMs)
{
    return waitForStatusWordBits(mask, false, timeoutMs);
}

int COperationMode::waitForTargetReachedFlagSet(unsigned int timeoutMs)
{
    return waitForStatusWordBitsSet(CStatusWord::BIT_TARGET_REACHED, timeoutMs);
}

int COperationMode::waitForTargetReachedFlagCleared(unsigned int timeoutMs)
{
    return waitForStatusWordBitsCleared(CStatusWord::BIT_TARGET_REACHED, timeoutMs);
}

int COperationMode::waitForStatusWordBits(unsigned short mask, bool set, unsigned int timeoutMs)
{
    const auto isMet = [mask, set](CStatusWord statusWord) {
        return set ? statusWord.isBitmaskSet(mask) : statusWord.isBitmaskCleared(mask);
    };
    CStatusWord statusWord;
    const int result = pollStatusWord(isMet, timeoutMs, statusWord);
    if (result != -ZUB_ERR_DRIVE_STATUS_TIMEOUT)
        return result;
    // The drive itself has the last word here too; a last word that cannot
    // be read counts as the bits not set (cleared).
    const int last = drive()->readStatusWord(statusWord, TRANSFER_MODE_SDO);
    return last == 0 && isMet(statusWord) ? 0 : -ZUB_ERR_DRIVE_STATUS_TIMEOUT;
}

} // namespace DS402
} // namespace Zub
