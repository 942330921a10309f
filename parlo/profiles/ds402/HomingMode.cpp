/*
 * Runs homing on a CiA 402 drive and uses it to set the position counter as well. A start
 * activates the mode, optionally writes a method, and then sends two control words with a pause
 * between them. It does not wait for the result, which shows later as a device event or in the
 * status word. Restoring a position borrows the homing method and a reference value, homes with
 * them and writes the old ones back. Sequences hold the device access guard from the first step to
 * the last.
 */
#include "parlo/profiles/ds402/HomingMode.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/DeviceEvent.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds402/HomingMode_p.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"

namespace Zub {
namespace DS402 {

namespace {
constexpr unsigned short OBJ_HOME_OFFSET = 0x607C;
constexpr unsigned short OBJ_HOMING_METHOD = 0x6098;
constexpr unsigned short OBJ_HOMING_SPEEDS = 0x6099;
// Sub-index 0 of a CANopen array holds the number of entries, so the speeds begin at 1.
constexpr unsigned char SUB_SWITCH_SEARCH_SPEED = 1;
constexpr unsigned char SUB_ZERO_SEARCH_SPEED = 2;
// Time the drive gets to see enable operation before the homing start.
constexpr unsigned int START_PAUSE_MS = 50;
} // namespace

CHomingMode::CHomingMode(CDriveDevice* drive)
    : COperationMode(std::unique_ptr<COperationModePrivate>(new CHomingModePrivate(drive, MODE_HOMING)))
{
}

CHomingMode::CHomingMode(std::unique_ptr<CHomingModePrivate> priv)
    : COperationMode(std::move(priv))
{
}

CHomingMode::~CHomingMode() = default;

CHomingModePrivate* CHomingMode::d_func()
{
    // The cast is unchecked. It holds because both constructors accept or create nothing but a
    // CHomingModePrivate.
    return static_cast<CHomingModePrivate*>(COperationMode::d_func());
}

const CHomingModePrivate* CHomingMode::d_func() const
{
    return static_cast<const CHomingModePrivate*>(COperationMode::d_func());
}

void CHomingMode::handleStatuswordChange(CStatusWord statusWord, unsigned short changedBits)
{
    // Reports only the rising edge: the bit must have changed and be set now. Its fall at the
    // start of a new homing raises no event.
    const unsigned short attained = CStatusWord::BIT_OPERATION_MODE_SPECIFIC;
    if ((changedBits & attained) != 0 && statusWord.isBitmaskSet(attained))
        drive()->emitDeviceEvent(EVENT_HOMING_ATTAINED);
}

int CHomingMode::init()
{
    signed char method = 0;
    const int result = readHomingMethod(method);
    // Any result other than 0 leaves the previous default method in place.
    if (result == 0)
        d_func()->defaultHomingMethod = method;
    return result;
}

signed char CHomingMode::defaultHomingMethod() const
{
    return d_func()->defaultHomingMethod;
}

void CHomingMode::setDefaultHomingMethod(signed char method)
{
    d_func()->defaultHomingMethod = method;
}

int CHomingMode::readHomingMethod(signed char& method)
{
    return drive()->readProcData(&method, 1, OBJ_HOMING_METHOD, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CHomingMode::writeHomingMethod(signed char method)
{
    // startHoming and restorePositionWith already hold this guard when they call here, so it has
    // to allow nested locking by the same thread.
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->writeProcData(&method, 1, OBJ_HOMING_METHOD, 0, TRANSMIT_LATER, ENDIAN_CANOPEN);
}

int CHomingMode::readSwitchSearchSpeed(unsigned int& speed)
{
    return drive()->readProcData(&speed, 4, OBJ_HOMING_SPEEDS, SUB_SWITCH_SEARCH_SPEED, ENDIAN_CANOPEN,
                                 TRANSFER_MODE_PROCESS_IMAGE);
}

int CHomingMode::writeSwitchSearchSpeed(unsigned int speed)
{
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->writeProcData(&speed, 4, OBJ_HOMING_SPEEDS, SUB_SWITCH_SEARCH_SPEED, TRANSMIT_LATER,
                                  ENDIAN_CANOPEN);
}

int CHomingMode::writeZeroSearchSpeed(unsigned int speed)
{
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->writeProcData(&speed, 4, OBJ_HOMING_SPEEDS, SUB_ZERO_SEARCH_SPEED, TRANSMIT_LATER,
                                  ENDIAN_CANOPEN);
}

int CHomingMode::readHomeOffset(int& offset)
{
    return drive()->readProcData(&offset, 4, OBJ_HOME_OFFSET, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CHomingMode::writeHomeOffset(int offset)
{
    CLogicalDeviceAccessGuard guard(drive());
    return drive()->writeProcData(&offset, 4, OBJ_HOME_OFFSET, 0, TRANSMIT_LATER, ENDIAN_CANOPEN);
}

// The bit belongs to whichever mode is active, so it tells about homing only while the drive is in
// homing mode. The output is set even when the read fails; check the result first.
int CHomingMode::isHomingAttained(bool& attained)
{
    CStatusWord statusWord;
    const int result = drive()->readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    attained = statusWord.isBitmaskSet(CStatusWord::BIT_OPERATION_MODE_SPECIFIC);
    return result;
}

int CHomingMode::findHome()
{
    // Homes with the method the drive already has; the 0 is ignored.
    return startHoming(false, 0);
}

int CHomingMode::findHomeWithMethod(signed char method)
{
    return startHoming(true, method);
}

int CHomingMode::findHomeWithDefaultMethod()
{
    return findHomeWithMethod(defaultHomingMethod());
}

int CHomingMode::resetPosition()
{
    return findHomeWithMethod(METHOD_CURRENT_POSITION);
}

int CHomingMode::startHoming(bool withMethod, signed char method)
{
    CLogicalDeviceAccessGuard guard(drive());
    int result = writeActivateMode();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    if (withMethod) {
        result = writeHomingMethod(method);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    // The homing start is the rising edge of a control-word bit. This word clears it first, since
    // a bit still set from an earlier start would give no edge.
    result = drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION, TRANSMIT_IMMEDIATELY);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    CThread::sleep(START_PAUSE_MS);
    // Success means that the start was sent, not that home was found.
    return drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION_NEW_SETPOINT, TRANSMIT_IMMEDIATELY);
}

int CHomingMode::restoreActualPosition(int position)
{
    // For position 1000 the offset written is -1000. The negation is done in long long because the
    // lowest int has no positive counterpart in int.
    const CHomeReference offset{[this](int& value) { return readHomeOffset(value); },
                                [this](int value) { return writeHomeOffset(value); }};
    // Negated, so that the counter shows the position after the homing.
    return restorePositionWith(METHOD_CURRENT_POSITION, static_cast<int>(-static_cast<long long>(position)),
                               offset);
}

int CHomingMode::restorePositionWith(signed char method, int reference, const CHomeReference& access)
{
    CLogicalDeviceAccessGuard guard(drive());
    bool fault = false;
    int result = drive()->readFaultState(fault);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Refused before the mode, the method or the reference has been touched.
    if (fault)
        return -ZUB_ERR_WRONG_DEVICE_STATE;
    result = writeActivateMode();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Both old values are read before the first write, as they could not be recovered afterwards.
    signed char savedMethod = 0;
    result = readHomingMethod(savedMethod);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    int savedReference = 0;
    result = access.read(savedReference);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);

    result = writeHomingMethod(method);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = access.write(reference);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION, TRANSMIT_IMMEDIATELY);
    CThread::sleep(START_PAUSE_MS);
    // A failed enable skips the start, but the restore below still runs.
    if (result == 0) {
        // Whether the homing ran shows in the position, which the caller reads.
        drive()->writeCtrlWord(CControlWord::ENABLE_OPERATION_NEW_SETPOINT, TRANSMIT_IMMEDIATELY);
        // Gives the drive time to home with the borrowed values before the old ones replace them.
        CThread::sleep(START_PAUSE_MS);
    }

    result = writeHomingMethod(savedMethod);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return access.write(savedReference);
}

} // namespace DS402
} // namespace Zub
