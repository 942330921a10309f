// CDriveDevice: the CiA 402 device state machine, commanded through the
// control word and read back from the status word. No state is cached here:
// every decision reads 6041h anew.
#include "parlo/profiles/ds402/DriveDevice.h"

#include "parlo/profiles/ds402/DriveDevice_p.h"
#include "parlo/profiles/ds402/DriveTrace.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"

namespace Zub {
namespace DS402 {

namespace {
constexpr int MAX_ENABLE_STEPS = 10;
// The state machine reads back by SDO; these polls wait until the TxPDO
// image shows the new state as well.
constexpr int MAX_ENABLE_CONFIRM_POLLS = 11;
constexpr unsigned int ENABLE_CONFIRM_POLL_MS = 50;
constexpr unsigned int FAULT_REACTION_WAIT_MS = 500;
constexpr unsigned int FAULT_REACTION_POLL_MS = 50;
constexpr int MAX_FAULT_RESETS = 3;

bool isInFault(CStatusWord statusWord)
{
    return statusWord.isFault() || statusWord.isFaultReaction();
}

// The status word before an enable: a drive in fault cannot be enabled.
int readStatusForEnable(CDriveDevice& drive, eTransferMode mode, CStatusWord& statusWord)
{
    const int result = drive.readStatusWord(statusWord, mode);
    if (result != 0) {
        PARLO_TRACE_IF(TRACE_DRIVE, "Error reading status");
        return result;
    }
    if (isInFault(statusWord)) {
        PARLO_TRACE_IF(TRACE_DRIVE, "Drive is in fault state");
        return -ZUB_ERR_DRIVE_FAULT_STATE;
    }
    return 0;
}

// The reset was read back by SDO; the TxPDO with the new status word may
// still be on its way. Until it is in the image, an enable or a fault query
// right after the reset would still see the fault.
int confirmFaultCleared(CDriveDevice& drive)
{
    for (int poll = 0; poll < MAX_ENABLE_CONFIRM_POLLS; ++poll) {
        CStatusWord statusWord;
        const int result = drive.readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        if (!isInFault(statusWord))
            return 0;
        CThread::sleep(ENABLE_CONFIRM_POLL_MS);
    }
    return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_DRIVE_STATUS_PDO_TIMEOUT);
}

} // namespace

int CDriveDevice::readEnabledState(bool& enabled)
{
    CStatusWord statusWord;
    const int result = readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    enabled = statusWord.isOperationEnabled();
    return result;
}

int CDriveDevice::readFaultState(bool& fault)
{
    CStatusWord statusWord;
    const int result = readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    fault = statusWord.isFaultBitSet();
    return result;
}

int CDriveDevice::execDrvStateCmd(CControlWord controlWord, CStatusWord& statusWord, unsigned short delayMs)
{
    const int result = writeCtrlWord(controlWord, TRANSMIT_IMMEDIATELY);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (delayMs != 0)
        CThread::sleep(delayMs);
    return readStatusWord(statusWord, TRANSFER_MODE_SDO);
}

int CDriveDevice::writeEnableState()
{
    CStatusWord statusWord;
    int result = readStatusForEnable(*this, TRANSFER_MODE_PROCESS_IMAGE, statusWord);
    if (result != 0)
        return result;
    if (!statusWord.isOperationEnabled()) {
        for (int step = 0; step < MAX_ENABLE_STEPS && !statusWord.isOperationEnabled(); ++step) {
            result = writeEnableStep(statusWord, d->stateCommandDelayMs);
            if (result < 0)
                return PARLO_REPORT_ERROR("Return code ", result);
        }
        if (!statusWord.isOperationEnabled())
            return -ZUB_ERR_DRIVE_ENABLE_TIMEOUT;
    }
    for (int poll = 0; poll < MAX_ENABLE_CONFIRM_POLLS; ++poll) {
        result = readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        CThread::sleep(ENABLE_CONFIRM_POLL_MS);
        if (statusWord.isOperationEnabled())
            return 0;
    }
    return -ZUB_ERR_DRIVE_STATUS_PDO_TIMEOUT;
}

int CDriveDevice::writeEnableStep(CStatusWord& statusWord, unsigned int delayMs)
{
    const int result = readStatusForEnable(*this, TRANSFER_MODE_SDO, statusWord);
    if (result != 0)
        return result;
    // Operation is enabled with halt, so that a pending motion does not
    // start: from switched on, and from quick stop active, where a drive in
    // a velocity mode would take up the target velocity it ran at before
    // the quick stop.
    CControlWord command;
    if (statusWord.isQuickStop())
        command = CControlWord::ENABLE_OPERATION_HALT;
    else if (statusWord.isSwitchOnDisabled())
        command = CControlWord::SHUTDOWN;
    else if (statusWord.isReadyToSwitchOn())
        command = CControlWord::SWITCH_ON;
    else if (statusWord.isSwitchedOn())
        command = CControlWord::ENABLE_OPERATION_HALT;
    else
        return 0;
    return execDrvStateCmd(command, statusWord, static_cast<unsigned short>(delayMs));
}

int CDriveDevice::writeDisableState()
{
    CStatusWord statusWord;
    const int result = readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (isInFault(statusWord)) {
        PARLO_TRACE_IF(TRACE_DRIVE, "Drive is in fault state");
        return -ZUB_ERR_DRIVE_FAULT_STATE;
    }
    if (statusWord.isSwitchOnDisabled())
        return 0;
    return execDrvStateCmd(CControlWord::DISABLE_VOLTAGE, statusWord, 0);
}

int CDriveDevice::writeDisableVoltage()
{
    return writeCtrlWord(CControlWord::DISABLE_VOLTAGE, TRANSMIT_IMMEDIATELY);
}

int CDriveDevice::waitFaultReactionFinished(unsigned int timeoutMs, CStatusWord& statusWord, bool& finished)
{
    finished = false;
    const unsigned int reads = timeoutMs / FAULT_REACTION_POLL_MS + 1;
    for (unsigned int read = 0; read < reads; ++read) {
        const int result = readStatusWord(statusWord, TRANSFER_MODE_SDO);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        if (!statusWord.isFaultReaction()) {
            finished = true;
            return 0;
        }
        CThread::sleep(FAULT_REACTION_POLL_MS);
    }
    return 0;
}

int CDriveDevice::writeFaultReset()
{
    CStatusWord statusWord;
    int result = readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (statusWord.isFaultReaction()) {
        bool finished = false;
        result = waitFaultReactionFinished(FAULT_REACTION_WAIT_MS, statusWord, finished);
        if (result < 0)
            return result;
    }
    // No fault, or a fault reaction that outlasted the wait: left as it is.
    if (!statusWord.isFault())
        return 0;
    for (int reset = 0; reset < MAX_FAULT_RESETS; ++reset) {
        result = execDrvStateCmd(CControlWord::FAULT_RESET, statusWord,
                                 static_cast<unsigned short>(d->stateCommandDelayMs));
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        if (!isInFault(statusWord))
            return confirmFaultCleared(*this);
    }
    return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_DRIVE_ERROR_REACTION_TIMEOUT);
}

int CDriveDevice::clearDeviceFaultState()
{
    CStatusWord statusWord;
    for (int reset = 0; reset < MAX_FAULT_RESETS; ++reset) {
        const int result = execDrvStateCmd(CControlWord::FAULT_RESET, statusWord,
                                           static_cast<unsigned short>(d->stateCommandDelayMs));
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        if (statusWord.isSwitchOnDisabled())
            return 0;
    }
    return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_DRIVE_ERROR_REACTION_TIMEOUT);
}

} // namespace DS402
} // namespace Zub
