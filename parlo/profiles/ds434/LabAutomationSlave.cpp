/*
 * Implements a local CiA 434 slave: it registers the control word, status word, direct command and
 * options in the object dictionary and turns changes into state machine events or direct commands.
 * A control word whose toggle bit flipped reaches processFSACommand, which raises an event on the
 * adapter; the machine answers through writeFSAState and so changes the status word. Direct
 * commands are accepted only in the direct execution state. The dictionary's data mutex guards the
 * machines' events, while errorResetRequest is accessed under the device-access lock.
 */
#include "parlo/profiles/ds434/LabAutomationSlave.h"

#include "parlo/common/StackDiag.h"
#include "parlo/emcy/SlaveErrorHandler.h"
#include "parlo/profiles/ds434/LabAutomationSlave_p.h"
#include "parlo/slave/LedIndicator.h"
#include "zub/EnumStringMap.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace DS434 {

namespace {

constexpr unsigned int TRACE_SLAVE_PROFILE = 0x80;

const std::string& stateName(std::uint8_t state)
{
    // Static because a reference to it is returned for states without a name, such as 9.
    static const std::string unnamed = "?";
    return fsaStateNames().toString(state, unnamed);
}

} // namespace

CLabAutomationSlavePrivate::~CLabAutomationSlavePrivate() = default;

void CLabAutomationSlavePrivate::onFSAStateChanged(std::uint8_t oldState, std::uint8_t newState)
{
    PARLO_TRACE_IF(TRACE_SLAVE_PROFILE, "DS434::FSA state transition [%s] ----> [%s]", stateName(oldState).c_str(),
                   stateName(newState).c_str());
}

bool CLabAutomationSlavePrivate::isDirectCommandSupported(std::uint8_t)
{
    return false;
}

// A new command needs a flipped bit 7: after 0x06, the value 0x86 raises direct execution, but
// 0x02 is ignored. OPTION_IGNORE_TOGGLE lifts this rule.
void CLabAutomationSlavePrivate::on_H6001_ControlWordChange(CLocalObjDicEntry*, void* oldValue)
{
    PARLO_TRACE_IF(TRACE_SLAVE_PROFILE, "LabAutomationSlavePrivate::on_H6001_ControlWordChange %x",
                   static_cast<unsigned int>(controlWord));
    const CControlWord previous(*static_cast<const std::uint8_t*>(oldValue));
    if ((options & OPTION_IGNORE_TOGGLE) != 0 || controlWord.hasBitNoChanged(CControlWord::TOGGLE_BIT_NO, previous))
        processFSACommand();
    else
        PARLO_TRACE_IF(TRACE_SLAVE_PROFILE, "%s", "!ControlWord.hasToggleBitChanged");
}

void CLabAutomationSlavePrivate::processFSACommand()
{
    switch (controlWord.FSACommand()) {
    case FSA_CMD_IDLE: {
        // Idle in the Error state is not passed to the machine: the request is left for
        // isErrorResetRequested, and the state stays Error. The guard covers both the state test
        // and the flag.
        CSlaveDeviceAccessGuard guard(q);
        if (fsaState() == FSA_STATE_ERROR)
            errorResetRequest = true;
        else
            raise(&CLabAutomationFSAAdapter::commandIdle);
        break;
    }
    case FSA_CMD_CONFIGURATION:
        raise(&CLabAutomationFSAAdapter::commandConfiguration);
        break;
    case FSA_CMD_NON_OPERATING:
        raise(&CLabAutomationFSAAdapter::commandNonOperating);
        break;
    case FSA_CMD_INTERRUPT:
        raise(&CLabAutomationFSAAdapter::commandInterrupt);
        break;
    case FSA_CMD_DIRECT_EXECUTION:
        raise(&CLabAutomationFSAAdapter::commandDirectExecution);
        break;
    // Commands 0, 5 and 7 to 31 have no case and change nothing.
    default:
        break;
    }
}

bool CLabAutomationSlavePrivate::on_H6010_DirectCommandWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
{
    PARLO_TRACE_IF(TRACE_SLAVE_PROFILE, "LabAutomationSlavePrivate::on_H6010_DirectCommandWrite %x",
                   static_cast<unsigned int>(directCommand));
    // Outside direct execution the write is refused with an abort code before the new data is
    // stored.
    if (fsaState() != FSA_STATE_DIRECT_EXECUTION) {
        param.abortCode = ABORT_DEVICE_STATE;
        return false;
    }
    // Stored before the check, because the check takes the command from directCommand.
    entry->writeData(param.newData);
    if (isDirectCommandSupported(directCommand.command()))
        return true;
    // Refused without an abort code: the emergency tells the master why.
    if (CSlaveErrorHandler* handler = q->errorHandler())
        handler->reportErrorOccurred(EMCY_COMMAND_UNKNOWN, ERR_REG_NONE, 0);
    return false;
}

void CLabAutomationSlavePrivate::on_H6010_DirectCommandChange(CLocalObjDicEntry*, void* oldValue)
{
    const auto* bytes = static_cast<const std::uint8_t*>(oldValue);
    // The old value is read as two bytes, low byte first: 0x34, 0x80 becomes 0x8034.
    const COperationCommand previous(static_cast<unsigned short>(bytes[0] | (bytes[1] << 8)));
    if ((options & OPTION_IGNORE_TOGGLE) != 0
        || directCommand.hasBitNoChanged(COperationCommand::TOGGLE_BIT_NO, previous))
        executeDirectCommand(directCommand);
    else
        PARLO_TRACE_IF(TRACE_SLAVE_PROFILE, "%s", "!DirectCommand.hasToggleBitChanged");
}

// Called from the machines' entry actions. The hook runs after the status word holds the new
// state, and also when both states are equal.
void CLabAutomationSlavePrivate::writeFSAState(std::uint8_t state)
{
    const std::uint8_t previous = statusWord.FSAState();
    statusWord.setFSAState(state);
    onFSAStateChanged(previous, state);
}

// NoError's entry calls this already while the machines start, so a missing q or indicator is
// passed over.
void CLabAutomationSlavePrivate::indicateDeviceProfileError(bool on)
{
    if (q != nullptr && q->LEDIndicator() != nullptr)
        q->LEDIndicator()->indicateDeviceProfileError(on);
}

// The path by which events reach the adapter. resetApplication and selectFSAVersion already hold
// the data mutex when they call this and it is taken again here, so that mutex has to be
// recursive.
void CLabAutomationSlavePrivate::raise(void (CLabAutomationFSAAdapter::*event)())
{
    CObjDicAccessGuard guard(q->objectDictionary());
    // The copy keeps the adapter alive for the whole call, even if the event leads to fsa being
    // replaced; an empty fsa drops the event.
    const std::shared_ptr<CLabAutomationFSAAdapter> adapter = fsa;
    if (adapter)
        ((*adapter).*event)();
}

CLabAutomationSlave::CLabAutomationSlave(std::unique_ptr<CLabAutomationSlavePrivate> priv, unsigned char nodeId)
    : CSlaveDevice(std::move(priv), nodeId)
{
    CLabAutomationSlavePrivate* d = d_func();
    addObjDicEntry(0x6001, 0, &d->controlWord, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                   OBJDIC_PDO_MAPPING_BOTH)
        ->setEntryChangeCallback(
            ObjDicEntryChangeCallback(d, &CLabAutomationSlavePrivate::on_H6001_ControlWordChange));
    addObjDicEntry(0x6002, 0, &d->statusWord, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                   OBJDIC_PDO_MAPPING_TPDO);
    CLocalObjDicEntry* command = addObjDicEntry(0x6010, 0, &d->directCommand, 2, CANOPEN_UNSIGNED16,
                                                ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_RPDO);
    // 6010h has two callbacks: the write callback decides whether the command is accepted, and the
    // change callback executes it when its toggle bit flipped.
    command->setEntryWriteCallback(
        ObjDicEntryWriteCallback(d, &CLabAutomationSlavePrivate::on_H6010_DirectCommandWrite));
    command->setEntryChangeCallback(
        ObjDicEntryChangeCallback(d, &CLabAutomationSlavePrivate::on_H6010_DirectCommandChange));
    addConstObjDicEntry(0x601A, 0, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY);
    addObjDicEntry(0x601A, 1, &d->h601A_1, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                   OBJDIC_PDO_MAPPING_TPDO);
    addObjDicEntry(0x5FFF, 0, &d->options, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                   OBJDIC_PDO_MAPPING_NONE);

    // Starting the machines already publishes state 15 (from FSA_V0, then FSA_V1).
    d->fsa = std::make_shared<CLabAutomationFSAAdapter>(d);
    // Clears bits 0-5, sets bit 7 and leaves bit 6 alone: 0x7F would become 0xC0.
    d->h601A_1 = static_cast<std::uint8_t>((d->h601A_1 & ~0x3Fu) | 0x80u);
}

CLabAutomationSlave::~CLabAutomationSlave()
{
    // The device thread calls resetApplication of this class: it ends first.
    stopProcessing();
    stopHeartbeat();
}

CLabAutomationSlavePrivate* CLabAutomationSlave::d_func()
{
    return static_cast<CLabAutomationSlavePrivate*>(CSlaveDevice::d_func());
}

const CLabAutomationSlavePrivate* CLabAutomationSlave::d_func() const
{
    return static_cast<const CLabAutomationSlavePrivate*>(CSlaveDevice::d_func());
}

unsigned char CLabAutomationSlave::FSAStatus() const
{
    CObjDicAccessGuard guard(objectDictionary());
    return d_func()->statusWord.FSAState();
}

CStatusWord CLabAutomationSlave::statusWord() const
{
    CObjDicAccessGuard guard(objectDictionary());
    return d_func()->statusWord;
}

int CLabAutomationSlave::resetApplication()
{
    const int result = CSlaveDevice::resetApplication();
    CLabAutomationSlavePrivate* d = d_func();
    // Under the dictionary's data mutex, as the entry callbacks on the
    // dispatch thread, so no FSA command overlaps the restart.
    CObjDicAccessGuard guard(objectDictionary());
    // With the toggle bits cleared, the first command after a reset counts as new when its toggle
    // bit is set: a stored 0x86 becomes 0x06, so 0x86 sent again is processed.
    d->controlWord.clearBitNo(CControlWord::TOGGLE_BIT_NO);
    d->directCommand.clearBitNo(COperationCommand::TOGGLE_BIT_NO);
    if (StackDiag::isTraceBitSet(TRACE_SLAVE_PROFILE))
        PARLO_LOG(StackDiag::LEVEL_INFO, "%s", "CLabAutomationSlave::resetApplication()");
    d->raise(&CLabAutomationFSAAdapter::resetFSA);
    return result;
}

int CLabAutomationSlave::selectFSAVersion(CLabAutomationFSAAdapter::eFSAVersion version)
{
    if (isProcessing())
        return -ZUB_ERR_WRONG_DEVICE_STATE;
    CLabAutomationSlavePrivate* d = d_func();
    CObjDicAccessGuard guard(objectDictionary());
    d->fsa->selectVersion(version);
    // Restarts the newly selected machine, so the status word drops the old machine's state and
    // shows 15 until an idle command.
    d->raise(&CLabAutomationFSAAdapter::resetFSA);
    return 0;
}

CLabAutomationFSAAdapter::eFSAVersion CLabAutomationSlave::FSAVersion() const
{
    CObjDicAccessGuard guard(objectDictionary());
    return d_func()->fsa->version();
}

void CLabAutomationSlave::raiseFSAError()
{
    d_func()->raise(&CLabAutomationFSAAdapter::errorOccurred);
}

bool CLabAutomationSlave::isErrorResetRequested() const
{
    CSlaveDeviceAccessGuard guard(this);
    return d_func()->errorResetRequest;
}

// Clears only the flag; the machine stays in Error until it gets an event that leads out of it.
void CLabAutomationSlave::clearErrorResetRequest()
{
    CSlaveDeviceAccessGuard guard(this);
    d_func()->errorResetRequest = false;
}

} // namespace DS434
} // namespace Zub
