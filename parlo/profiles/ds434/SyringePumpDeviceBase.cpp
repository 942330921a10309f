/*
 * Drives a syringe pump through the process data and object dictionary of its node. A dose or
 * valve action takes the access lock, writes its parameters and then sends an operation command
 * whose flipped toggle bit marks it as new; dosing actions also poll the pump status until it
 * shows the result. The private part remembers the last command words, so that successive commands
 * alternate the toggle bit, and the last FSA status, so that incoming changes can be turned into
 * device events. Sending a command relies on the calling method to hold the lock.
 */
#include "parlo/profiles/ds434/SyringePumpDeviceBase.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/DeviceEvent.h"
#include "parlo/profiles/ds434/EmcyErrCode.h"
#include "parlo/profiles/ds434/FSAState.h"
#include "parlo/profiles/ds434/OperationCommand.h"
#include "parlo/profiles/ds434/SyringePumpDeviceBase_p.h"
#include "zub/ErrorCodes.h"
#include "zub/PollingTimer.h"
#include "zub/Thread.h"

#include <cmath>
#include <cstdint>

namespace Zub {
namespace DS434Pump {

namespace {
constexpr unsigned short OBJ_CONTROL_WORD = 0x6001;
constexpr unsigned short OBJ_FSA_STATUS = 0x6002;
constexpr unsigned short OBJ_OPERATION_COMMAND = 0x6010;
constexpr unsigned short OBJ_SYRINGE_FACTOR_1 = 0x6022;
constexpr unsigned short OBJ_SYRINGE_FACTOR_2 = 0x6023;
constexpr unsigned char SUB_NUMERATOR = 1;
constexpr unsigned char SUB_DENOMINATOR = 2;
constexpr unsigned short OBJ_MAXIMUM_ACTUATOR_POSITION = 0x6026;
constexpr unsigned short OBJ_MAXIMUM_DOSABLE_VOLUME = 0x6028;
constexpr unsigned short OBJ_MAXIMUM_FLOW = 0x6029;
constexpr unsigned short OBJ_MAXIMUM_VOLUME = 0x602A;
constexpr unsigned short OBJ_FLOW_ACCELERATION = 0x6032;
constexpr unsigned short OBJ_FLOW_DECELERATION = 0x6034;
constexpr unsigned short OBJ_CURRENT_FLOW = 0x6040;
constexpr unsigned short OBJ_ACCUMULATED_VOLUME = 0x6042;
constexpr unsigned short OBJ_DOSING_VOLUME = 0x6050;
constexpr unsigned short OBJ_DOSING_FLOW = 0x6052;
constexpr unsigned short OBJ_VALVE_INIT_POSITION = 0x6060;
constexpr unsigned short OBJ_ACTUAL_VALVE_POSITION = 0x6062;
constexpr unsigned short OBJ_TARGET_VALVE_POSITION = 0x6064;
// Channels count from 0 but their sub-indices from 1, since sub-index 0 of a CANopen array holds
// the entry count.
constexpr unsigned char SUB_CHANNEL_0 = 1;
constexpr unsigned short OBJ_MAXIMUM_FLOW_ACCELERATION = 0x2041;
constexpr unsigned short OBJ_MINIMUM_FLOW_ACCELERATION = 0x2042;
constexpr unsigned short OBJ_MINIMUM_FLOW = 0x2043;
constexpr unsigned short OBJ_PUMP_STATUS = 0x2082;
constexpr unsigned short OBJ_ACTUATOR_POSITION = 0x2083;
constexpr unsigned short OBJ_VALVE_INIT_PARAMETER = 0x2085;
// Ids 0 to 10.
constexpr unsigned int ALL_DEVICE_EVENTS = 0x7FF;
constexpr unsigned int POLL_MS = 1;
// The syringe factor goes over as a fraction with this denominator.
constexpr std::uint32_t FACTOR_DENOMINATOR = 1000000000u;
// This is 2^32, the first value that no longer fits the 32-bit numerator; a double holds it
// exactly, so the comparison has no rounding at the limit.
constexpr double FACTOR_NUMERATOR_LIMIT = 4294967296.0;
} // namespace

// Private part

CSyringePumpDeviceBasePrivate::CSyringePumpDeviceBasePrivate(unsigned char statusSub, unsigned char dosingBits)
    : statusSubIndex(statusSub)
    , dosingMask(dosingBits)
{
}

CSyringePumpDeviceBasePrivate::~CSyringePumpDeviceBasePrivate() = default;

// Builds the next command word from the remembered one and sends it at once. The methods in this
// file that call it hold the device-access lock, which keeps the read, the toggle and the write
// together; two unlocked callers could send the same toggle value twice, and the second command
// would not look new.
int CSyringePumpDeviceBasePrivate::executeOperationCommand(unsigned char command)
{
    // Command code 0 means that nothing has been sent yet. After the first command the code is
    // nonzero, so the device is not asked again.
    if (operationCommand.command() == 0) {
        // The toggle bit continues from the device's own value.
        unsigned short current = 0;
        const int result = device->readObjDicEntry(&current, 2, OBJ_OPERATION_COMMAND, 0, ENDIAN_CANOPEN);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        operationCommand = DS434::COperationCommand(current);
    }
    // With 0x4041 remembered and command 0x42, the flip gives 0x0041 and the new code 0x0042;
    // sending 0x42 again gives 0x4042, so a repeated command still differs from the one before.
    operationCommand.switchBits(DS434::COperationCommand::TOGGLE_BIT);
    operationCommand.setCommand(command);
    const unsigned short value = operationCommand;
    return device->writeProcData(&value, 2, OBJ_OPERATION_COMMAND, 0, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
}

// Fills statusWord only when the read returns 0; otherwise the caller's value stays as it was. The
// sub-index comes from the concrete pump, given at construction.
int CSyringePumpDeviceBasePrivate::readPumpStatus(CStatusWord& statusWord)
{
    unsigned char value = 0;
    const int result = device->readProcData(&value, 1, OBJ_PUMP_STATUS, statusSubIndex, ENDIAN_CANOPEN,
                                            TRANSFER_MODE_PROCESS_IMAGE);
    if (result == 0)
        statusWord = CStatusWord(value);
    return result;
}

int CSyringePumpDeviceBasePrivate::waitForPumpStatus(unsigned char mask, unsigned int timeoutMs)
{
    return waitForPumpStatusBits(mask, true, timeoutMs);
}

int CSyringePumpDeviceBasePrivate::waitForPumpStatusCleared(unsigned char mask, unsigned int timeoutMs)
{
    return waitForPumpStatusBits(mask, false, timeoutMs);
}

// Polls until the whole mask is set, or the whole mask is cleared, as chosen by set. The status is
// read before the deadline is looked at, so a timeout of 0 still tests it once. A failed read ends
// the wait at once with its own code instead of the timeout code.
int CSyringePumpDeviceBasePrivate::waitForPumpStatusBits(unsigned char mask, bool set, unsigned int timeoutMs)
{
    const std::uint64_t deadline = CPollingTimer::getMilliSec() + timeoutMs;
    for (;;) {
        CStatusWord status;
        const int result = readPumpStatus(status);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        // Bits outside the mask do not matter: for mask 0x02, status 0x03 satisfies a wait for set
        // and 0x01 a wait for cleared. With several bits in the mask, one of them alone is not
        // enough.
        if (set ? status.allBitsAreSet(mask) : status.allBitsAreCleared(mask))
            return 0;
        CThread::sleep(POLL_MS);
        // The pump may still get there; the caller decides.
        if (CPollingTimer::getMilliSec() >= deadline)
            return -ZUB_ERR_PUMP_STATUS_TIMEOUT;
    }
}

// Turns a change of the FSA state into device events. Only the state bits are compared, so 0x16
// after 0x06 emits nothing, and a repeated notification of the same state stays silent.
void CSyringePumpDeviceBasePrivate::handleFSAStatusChange()
{
    unsigned char value = 0;
    const int result = device->readProcData(&value, 1, OBJ_FSA_STATUS, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
    if (result != 0) {
        PARLO_REPORT_ERROR("Return code ", result);
        return;
    }
    const DS434::CStatusWord status(value);
    const unsigned char last = lastFSAStatus.FSAState();
    if (status.FSAState() != last) {
        switch (status.FSAState()) {
        case DS434::FSA_STATE_IDLE:
            // Leaving Error for Idle emits two events, the fault reset first and then disabled;
            // reaching Idle from another state emits disabled alone.
            if (last == DS434::FSA_STATE_ERROR)
                device->emitDeviceEvent(EVENT_FAULT_RESET);
            device->emitDeviceEvent(EVENT_DISABLED);
            break;
        case DS434::FSA_STATE_ERROR:
            device->emitDeviceEvent(EVENT_FAULT);
            break;
        case DS434::FSA_STATE_DIRECT_EXECUTION:
            device->emitDeviceEvent(EVENT_ENABLED);
            break;
        default:
            break;
        }
    }
    // Stored for states without an event too, so the next change is judged against the state
    // directly before it.
    lastFSAStatus = status;
}

// Pump

CSyringePumpDeviceBase::CSyringePumpDeviceBase(std::unique_ptr<CSyringePumpDeviceBasePrivate> priv,
                                               CRemoteDevice* node)
    : CLogicalDevice(node, 0)
    , d(std::move(priv))
{
    // The private part reads, writes and emits events through this pointer, so it must be set
    // before any of its methods run.
    d->device = this;
    setEventFlags(CHasFlags<unsigned int>(ALL_DEVICE_EVENTS));
}

CSyringePumpDeviceBase::~CSyringePumpDeviceBase()
{
    // No process-data change may reach the pump's parts while they go.
    removeListenersFromBus();
}

const char* CSyringePumpDeviceBase::getEmcyErrMsg(int code) const
{
    return EmcyErrCode::toString(code);
}

void CSyringePumpDeviceBase::handleProcDataChange(unsigned short index, unsigned char)
{
    switch (index) {
    case OBJ_FSA_STATUS:
        d->handleFSAStatusChange();
        break;
    case OBJ_ACCUMULATED_VOLUME:
        // The event only says that the volume changed; a listener gets the value from
        // readAccumulatedVolume.
        emitDeviceEvent(EVENT_ACTUAL_POSITION_CHANGED);
        break;
    default:
        break;
    }
}

// Commands and waits

int CSyringePumpDeviceBase::executeFSACommand(unsigned char command)
{
    CLogicalDeviceAccessGuard guard(this);
    // Here the whole word is tested, not just the command. It can become 0 again after command 0
    // with the toggle bit clear, which merely causes another read of the device's value.
    if (d->controlWord == 0) {
        // The toggle bit continues from the device's own value; without it
        // the command goes with the toggle bit set.
        unsigned char current = 0;
        if (readObjDicEntry(&current, 1, OBJ_CONTROL_WORD, 0, ENDIAN_CANOPEN) == 0)
            d->controlWord = DS434::CControlWord(current);
    }
    d->controlWord.setFSACommand(command);
    // Flipped on every call, so sending the same FSA command twice still produces two different
    // words.
    d->controlWord.switchBits(DS434::CControlWord::TOGGLE_BIT);
    const unsigned char value = d->controlWord;
    return writeProcData(&value, 1, OBJ_CONTROL_WORD, 0, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::issueOperationCommand(unsigned char command)
{
    // Taken here because executeOperationCommand takes no lock of its own.
    CLogicalDeviceAccessGuard guard(this);
    return d->executeOperationCommand(command);
}

// Polls for one exact state rather than for a set of bits. As no lock is held, other threads can
// go on commanding the pump meanwhile, and a state that comes and goes between two polls can be
// missed. The first read comes before the deadline test, so a timeout of 0 checks once.
int CSyringePumpDeviceBase::waitForFSAStatus(unsigned char state, unsigned int timeoutMs)
{
    const std::uint64_t deadline = CPollingTimer::getMilliSec() + timeoutMs;
    for (;;) {
        DS434::CStatusWord status;
        const int result = readFSAStatus(status);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        // The upper four bits are masked out: 0x16 and 0x06 both count as state 6.
        if (status.FSAState() == state)
            return 0;
        CThread::sleep(POLL_MS);
        if (CPollingTimer::getMilliSec() >= deadline)
            return -ZUB_ERR_PUMP_STATUS_TIMEOUT;
    }
}

int CSyringePumpDeviceBase::readFSAStatus(DS434::CStatusWord& statusWord)
{
    unsigned char value = 0;
    const int result = readProcData(&value, 1, OBJ_FSA_STATUS, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
    // On any other result the caller's status word is left unchanged.
    if (result == 0)
        statusWord = DS434::CStatusWord(value);
    return result;
}

int CSyringePumpDeviceBase::readPumpStatus(CStatusWord& statusWord)
{
    return d->readPumpStatus(statusWord);
}

// The order matters: both values are written before the command that makes the pump use them, and
// a failed write returns before any command is sent. The lock is kept through the wait, so another
// thread's stopDosage can be held up until the pump shows dosing or the 1000 ms have passed.
int CSyringePumpDeviceBase::dose(int volume, int flow, unsigned char command, unsigned char statusMask)
{
    CLogicalDeviceAccessGuard guard(this);
    int result = writeProcData(&volume, 4, OBJ_DOSING_VOLUME, 0, TRANSMIT_LATER, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Volume and flow leave together in the pending RxPDOs.
    result = writeProcData(&flow, 4, OBJ_DOSING_FLOW, 0, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = d->executeOperationCommand(command);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // A timeout does not take the command back, so the pump may still start dosing after this has
    // returned an error.
    return d->waitForPumpStatus(statusMask, DefaultTimeoutMsec);
}

int CSyringePumpDeviceBase::continueDosingChangeFlow(int flow)
{
    CLogicalDeviceAccessGuard guard(this);
    int result = writeProcData(&flow, 4, OBJ_DOSING_FLOW, 0, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = d->executeOperationCommand(DS434::OPCMD_CHANGE_FLOW);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // The pump is normally dosing already, so the first poll can succeed; the wait confirms
    // dosing, not that the new flow has been reached.
    return d->waitForPumpStatus(d->dosingMask, DefaultTimeoutMsec);
}

int CSyringePumpDeviceBase::stopDosage()
{
    CLogicalDeviceAccessGuard guard(this);
    const int result = d->executeOperationCommand(DS434::OPCMD_STOP_DOSAGE);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Waits for every bit of the mask to clear, since a pump whose mask has several bits counts as
    // stopped only when none of them is left.
    return d->waitForPumpStatusCleared(d->dosingMask, DefaultTimeoutMsec);
}

// Valve

int CSyringePumpDeviceBase::initValve(unsigned char position, unsigned char parameter)
{
    CLogicalDeviceAccessGuard guard(this);
    // Position and parameter must be in the device before the command that uses them; if either
    // write fails, the valve is not started.
    int result = writeObjDicEntry(&position, 1, OBJ_VALVE_INIT_POSITION, SUB_CHANNEL_0, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = writeObjDicEntry(&parameter, 1, OBJ_VALVE_INIT_PARAMETER, 0, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Success means that the command was written, not that the valve has finished its run.
    return d->executeOperationCommand(DS434::OPCMD_INIT_VALVE);
}

int CSyringePumpDeviceBase::switchValveToPosition(unsigned char position)
{
    CLogicalDeviceAccessGuard guard(this);
    // Sent at once rather than left pending, so the target position goes out ahead of the switch
    // command.
    const int result = writeProcData(&position, 1, OBJ_TARGET_VALVE_POSITION, 0, TRANSMIT_IMMEDIATELY,
                                     ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return d->executeOperationCommand(DS434::OPCMD_SWITCH_VALVE);
}

int CSyringePumpDeviceBase::readActualValvePosition(unsigned char& position)
{
    // Use this to see whether a switch has finished, as switchValveToPosition does not wait for
    // the valve.
    return readProcData(&position, 1, OBJ_ACTUAL_VALVE_POSITION, SUB_CHANNEL_0, ENDIAN_CANOPEN,
                        TRANSFER_MODE_PROCESS_IMAGE);
}

// Values

int CSyringePumpDeviceBase::readAccumulatedVolume(int& volume)
{
    return readProcData(&volume, 4, OBJ_ACCUMULATED_VOLUME, SUB_CHANNEL_0, ENDIAN_CANOPEN,
                        TRANSFER_MODE_PROCESS_IMAGE);
}

int CSyringePumpDeviceBase::readCurrentFlow(int& flow)
{
    return readProcData(&flow, 4, OBJ_CURRENT_FLOW, SUB_CHANNEL_0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CSyringePumpDeviceBase::readActuatorPositionCounter(int& position)
{
    return readProcData(&position, 4, OBJ_ACTUATOR_POSITION, 1, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CSyringePumpDeviceBase::writeActuatorPositionCounter(int position)
{
    // Unlike the reads around it, this changes the device and therefore takes the lock.
    CLogicalDeviceAccessGuard guard(this);
    return writeObjDicEntry(&position, 4, OBJ_ACTUATOR_POSITION, 1, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::readMaximumActuatorPosition(unsigned int& position)
{
    // The result code is passed on without a report, as in the other plain reads here, so the
    // caller has to check it before using the value.
    return readObjDicEntry(&position, 4, OBJ_MAXIMUM_ACTUATOR_POSITION, 0, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::readMaximumFlow(unsigned int& flow)
{
    return readObjDicEntry(&flow, 4, OBJ_MAXIMUM_FLOW, 0, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::readMaximumVolume(unsigned int& volume)
{
    return readObjDicEntry(&volume, 4, OBJ_MAXIMUM_VOLUME, 0, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::readMaximumFlowAcceleration(unsigned int& acceleration)
{
    return readObjDicEntry(&acceleration, 4, OBJ_MAXIMUM_FLOW_ACCELERATION, 0, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::readMinimumFlow(unsigned int& flow)
{
    return readObjDicEntry(&flow, 4, OBJ_MINIMUM_FLOW, 0, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::readMinimumFlowAcceleration(unsigned int& acceleration)
{
    return readObjDicEntry(&acceleration, 4, OBJ_MINIMUM_FLOW_ACCELERATION, 0, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::writeFlowAcceleration(unsigned int acceleration)
{
    CLogicalDeviceAccessGuard guard(this);
    // Only left pending: a dose written afterwards sends its flow at once and can take the ramp
    // value along, so set the ramps before the dose.
    return writeProcData(&acceleration, 4, OBJ_FLOW_ACCELERATION, 0, TRANSMIT_LATER, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::writeFlowDeceleration(unsigned int deceleration)
{
    CLogicalDeviceAccessGuard guard(this);
    return writeProcData(&deceleration, 4, OBJ_FLOW_DECELERATION, 0, TRANSMIT_LATER, ENDIAN_CANOPEN);
}

int CSyringePumpDeviceBase::writeSyringeParameters(double millilitresPerMillimetre, unsigned int maximumDosableVolume)
{
    // Cut to 32 bits, a large factor would dose a wrong volume unnoticed;
    // the comparison also refuses NaN.
    const double scaled = millilitresPerMillimetre * FACTOR_DENOMINATOR;
    // A factor of 0.5 scales to 500000000 and passes, 4.3 scales to 4300000000 and is refused. The
    // test comes before the conversion because converting an out-of-range double to an integer is
    // undefined in C++.
    if (!(scaled >= 0.0 && scaled < FACTOR_NUMERATOR_LIMIT))
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_PARAM_RANGE);
    // Truncation drops less than one billionth of a millilitre per millimetre.
    const std::uint32_t numerator = static_cast<std::uint32_t>(std::trunc(scaled));
    const std::uint32_t denominator = FACTOR_DENOMINATOR;

    CLogicalDeviceAccessGuard guard(this);
    // Both factor objects get the same fraction. A failure returns at once and leaves the earlier
    // entries written, so after an error the whole call has to be repeated to make them agree.
    for (unsigned short factor : {OBJ_SYRINGE_FACTOR_2, OBJ_SYRINGE_FACTOR_1}) {
        int result = writeObjDicEntry(&numerator, 4, factor, SUB_NUMERATOR, ENDIAN_CANOPEN);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        result = writeObjDicEntry(&denominator, 4, factor, SUB_DENOMINATOR, ENDIAN_CANOPEN);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    // Written last, so the volume limit changes only after both factors have been accepted.
    return writeObjDicEntry(&maximumDosableVolume, 4, OBJ_MAXIMUM_DOSABLE_VOLUME, 0, ENDIAN_CANOPEN);
}

} // namespace DS434Pump
} // namespace Zub
