/*
 * Plays a CiA 402 drive on a local node, with the object values in 32-bit slots that the node's
 * thread and the test share under the dictionary's lock. A write reaches onEntryWrite, which
 * stores and journals it; a control word then runs through the state machine and the behaviour of
 * the displayed mode, both of which work on the status word. Delayed changes keep a flag and an
 * end time, and applyDueChanges carries them out from the node's cycle or ahead of a read. Setters
 * and hooks steer the twin, and the journal keeps the accesses in the order they came.
 */
#include "tests/support/parlo/Ds402TestDrive.h"

#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/slave/SlaveDevice_p.h"
#include "tests/support/parlo/Ds402Objects.h"
#include "tests/support/parlo/SlavePdoMapping.h"
#include "zub/ErrorCodes.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace ParloTest {

namespace {
using namespace Zub;
using namespace Ds402Objects;

using Indexes = std::initializer_list<unsigned short>;

// The default covers INTEGER32, UNSIGNED32 and REAL32. Wider types do not fit, since a value lives
// in one 32-bit slot.
unsigned char sizeOf(eStdDataType type)
{
    switch (type) {
    case CANOPEN_INTEGER8:
    case CANOPEN_UNSIGNED8:
        return 1;
    case CANOPEN_INTEGER16:
    case CANOPEN_UNSIGNED16:
        return 2;
    default:
        return 4;
    }
}

// Bits outside the mask do not count: with mask 0x8F, both 0x000F and 0x010F (halt set) give 0x0F,
// so the halt bit does not hide an enable operation command.
bool isCommand(std::uint16_t controlWord, std::uint16_t mask, std::uint16_t value)
{
    return (controlWord & mask) == value;
}

// Quick stop option codes 5 to 8 stay in quick stop active after the ramp,
// so that enable operation takes the drive back to operation enabled.
bool staysInQuickStop(std::int16_t optionCode)
{
    return optionCode >= 5 && optionCode <= 8;
}
} // namespace

// A written value takes two hex digits per byte, so 0x0F written to the 16-bit control word gives
// W6040/00=000F. The longest text has 17 characters and fits the buffer. A REAL32 shows as its raw
// bits.
std::string CDs402TestDrive::CAccess::text() const
{
    char buffer[40];
    if (kind == 'R')
        std::snprintf(buffer, sizeof buffer, "R%04X/%02X", index, subIndex);
    else
        std::snprintf(buffer, sizeof buffer, "W%04X/%02X=%0*X", index, subIndex, size * 2, value);
    return buffer;
}

CDs402TestDrive::CDs402TestDrive(unsigned char nodeId)
    : Zub::CSlaveDevice(nodeId)
{
    setDeviceType(DEVICE_TYPE);
    addDriveObjects();
}

CDs402TestDrive::~CDs402TestDrive()
{
    // The device thread calls processApplication of this object.
    stopProcessing();
}

void CDs402TestDrive::addDriveObjects()
{
    addPlainEntry(CONTROL_WORD, 0, CANOPEN_UNSIGNED16);
    addPlainEntry(STATUS_WORD, 0, CANOPEN_UNSIGNED16, SWITCH_ON_DISABLED);
    addPlainEntry(MODES_OF_OPERATION, 0, CANOPEN_INTEGER8);
    addPlainEntry(MODES_DISPLAY, 0, CANOPEN_INTEGER8);
    // Velocity mode (2) is not among the modes announced here, though followTargetVelocity handles
    // it; setSupportedModes can change the mask.
    addPlainEntry(SUPPORTED_MODES, 0, CANOPEN_UNSIGNED32, MODES_PP | MODES_PV | MODES_HM);
    // 2, the default of the profile: quick stop ramp, then switch on disabled.
    addPlainEntry(QUICK_STOP_OPTION_CODE, 0, CANOPEN_INTEGER16, 2);
    const Indexes integers
        = {POSITION_DEMAND, POSITION_ACTUAL, 0x606C, 0x60F4, TARGET_POSITION, HOME_OFFSET, 0x60FF};
    for (unsigned short index : integers)
        addPlainEntry(index, 0, CANOPEN_INTEGER32);
    for (unsigned short index : Indexes{0x6042, 0x6043, 0x6044, 0x6078, 0x6086})
        addPlainEntry(index, 0, CANOPEN_INTEGER16);
    for (unsigned short index : Indexes{0x6081, 0x6083, 0x6084, 0x60FD})
        addPlainEntry(index, 0, CANOPEN_UNSIGNED32);
    addPlainEntry(HOMING_METHOD, 0, CANOPEN_INTEGER8, 1);
    // Sub-index 0 of the arrays is a constant with the highest sub-index. It gets no slot and no
    // write callback, so rawValue and setRawValue throw when asked for it.
    addConstObjDicEntry(0x607D, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    // The lowest and the highest INTEGER32, so the software position limits leave the whole range
    // open.
    addPlainEntry(0x607D, 1, CANOPEN_INTEGER32, 0x80000000u);
    addPlainEntry(0x607D, 2, CANOPEN_INTEGER32, 0x7FFFFFFFu);
    addConstObjDicEntry(0x608F, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    // 1 in both parts makes the ratio 1:1.
    addPlainEntry(0x608F, 1, CANOPEN_UNSIGNED32, 1);
    addPlainEntry(0x608F, 2, CANOPEN_UNSIGNED32, 1);
    addConstObjDicEntry(0x6099, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(0x6099, 1, CANOPEN_UNSIGNED32);
    addPlainEntry(0x6099, 2, CANOPEN_UNSIGNED32);
    addConstObjDicEntry(0x60FE, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(0x60FE, 1, CANOPEN_UNSIGNED32);
    addPlainEntry(0x60FE, 2, CANOPEN_UNSIGNED32);
    // Elmo user arrays and EnDat resets.
    for (unsigned short index : Indexes{0x2F00, 0x2F01}) {
        addConstObjDicEntry(index, 0, 24, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
        for (unsigned char sub = 1; sub <= 24; ++sub)
            addPlainEntry(index, sub, index == 0x2F00 ? CANOPEN_INTEGER32 : CANOPEN_REAL32);
    }
    addConstObjDicEntry(0x20FC, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(0x20FC, 1, CANOPEN_UNSIGNED16);
    addPlainEntry(0x20FC, 2, CANOPEN_UNSIGNED16);
    // Trinamic module inputs and outputs.
    addPlainEntry(0x2702, 0, CANOPEN_UNSIGNED32);
    addConstObjDicEntry(0x2703, 0, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(0x2703, 1, CANOPEN_UNSIGNED32);
    // Elmo analog inputs.
    addConstObjDicEntry(0x2205, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(0x2205, 1, CANOPEN_INTEGER16);
    addPlainEntry(0x2205, 2, CANOPEN_INTEGER16);
}

// Adds the objects of a further axis. Writes to them are stored and journaled and reach
// entryWritten, but the state machine and the modes react to the objects of the first axis only; a
// twin with more axes has to move their status words itself.
void CDs402TestDrive::addLogicalDeviceObjects(unsigned char logicalDevice)
{
    // CiA 402 places each further logical device 0x800 higher: for device 1 the control word is
    // 6840h and the status word 6841h.
    const unsigned short shift = static_cast<unsigned short>(0x800 * logicalDevice);
    {
        // addPlainEntry takes the same lock again inside this block, which relies on the lock
        // being recursive.
        CObjDicAccessGuard guard(objectDictionary());
        for (unsigned short index : Indexes{CONTROL_WORD, STATUS_WORD})
            addPlainEntry(static_cast<unsigned short>(index + shift), 0, CANOPEN_UNSIGNED16,
                          index == STATUS_WORD ? SWITCH_ON_DISABLED : 0);
        for (unsigned short index : Indexes{MODES_OF_OPERATION, MODES_DISPLAY})
            addPlainEntry(static_cast<unsigned short>(index + shift), 0, CANOPEN_INTEGER8);
        addPlainEntry(static_cast<unsigned short>(HOMING_METHOD + shift), 0, CANOPEN_INTEGER8, 1);
        for (unsigned short index : Indexes{TARGET_POSITION, POSITION_ACTUAL, HOME_OFFSET})
            addPlainEntry(static_cast<unsigned short>(index + shift), 0, CANOPEN_INTEGER32);
        for (unsigned short index : Indexes{0x6081, 0x6083, 0x6084})
            addPlainEntry(static_cast<unsigned short>(index + shift), 0, CANOPEN_UNSIGNED32);
        addPlainEntry(static_cast<unsigned short>(SUPPORTED_MODES + shift), 0, CANOPEN_UNSIGNED32,
                      MODES_PP | MODES_HM);
    }
    const unsigned int nodeId = getNodeId();
    for (unsigned short number = 0; number < 4; ++number) {
        // The PDO parameters of a further device start 0x40 higher: device 1 has its receive PDOs
        // from 1440h and its transmit PDOs from 1840h.
        const unsigned short offset = static_cast<unsigned short>(0x40 * logicalDevice + number);
        // Not valid until the master configures them.
        const std::uint32_t rxCobId = 0x80000000u + 0x200u + 0x100u * number + nodeId + logicalDevice;
        // For node 5, device 1 and PDO number 0 this gives 0x80000186, and the receive side
        // 0x80000206. Bit 31 is the mark for a PDO that is not valid.
        const std::uint32_t txCobId = 0x80000000u + 0x180u + 0x100u * number + nodeId + logicalDevice;
        addPlainEntry(static_cast<unsigned short>(0x1400 + offset), 1, CANOPEN_UNSIGNED32, rxCobId);
        // Transmission type 254 is event-driven. On the transmit side, sub-index 3 is the inhibit
        // time and 5 the event timer.
        addPlainEntry(static_cast<unsigned short>(0x1400 + offset), 2, CANOPEN_UNSIGNED8, 254);
        addPlainEntry(static_cast<unsigned short>(0x1800 + offset), 1, CANOPEN_UNSIGNED32, txCobId);
        addPlainEntry(static_cast<unsigned short>(0x1800 + offset), 2, CANOPEN_UNSIGNED8, 254);
        addPlainEntry(static_cast<unsigned short>(0x1800 + offset), 3, CANOPEN_UNSIGNED16);
        addPlainEntry(static_cast<unsigned short>(0x1800 + offset), 5, CANOPEN_UNSIGNED16);
        for (unsigned short mapping : Indexes{0x1600, 0x1A00}) {
            addPlainEntry(static_cast<unsigned short>(mapping + offset), 0, CANOPEN_UNSIGNED8);
            for (unsigned char sub = 1; sub <= 8; ++sub)
                addPlainEntry(static_cast<unsigned short>(mapping + offset), sub, CANOPEN_UNSIGNED32);
        }
    }
}

// Creates the slot and the dictionary entry that points into it. Even objects that a real drive
// keeps read-only, such as the status word, are writable and mappable both ways here, so the twin
// does not refuse a write on account of access rights.
Zub::CLocalObjDicEntry* CDs402TestDrive::addPlainEntry(unsigned short index, unsigned char subIndex,
                                                      Zub::eStdDataType type, std::uint32_t initial)
{
    CObjDicAccessGuard guard(objectDictionary());
    const unsigned int key = keyOf(index, subIndex);
    // The value has its own heap allocation because the entry keeps its address: the slot must not
    // move when the map grows.
    auto& storage = m_values[key];
    storage = std::make_unique<std::uint32_t>(initial);
    m_sizes[key] = sizeOf(type);
    CLocalObjDicEntry* entry = addObjDicEntry(index, subIndex, storage.get(), sizeOf(type), type, ENDIAN_CANOPEN,
                                              OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_BOTH);
    // Without this callback a write would neither show in the journal nor move the drive.
    entry->setEntryWriteCallback(ObjDicEntryWriteCallback(this, &CDs402TestDrive::onEntryWrite));
    return entry;
}

// Hands out the live value without taking the lock, so callers hold it for as long as they use the
// reference. An object that was not added through addPlainEntry makes at() throw
// std::out_of_range.
std::uint32_t& CDs402TestDrive::slot(unsigned short index, unsigned char subIndex) const
{
    return *m_values.at(keyOf(index, subIndex));
}

std::uint32_t CDs402TestDrive::rawValue(unsigned short index, unsigned char subIndex) const
{
    CObjDicAccessGuard guard(objectDictionary());
    const std::uint32_t value = slot(index, subIndex);
    const unsigned char size = m_sizes.at(keyOf(index, subIndex));
    // Cuts the slot to the object's size: 2 bytes give the mask 0xFFFF. Four bytes are returned as
    // they are, since shifting a 32-bit value by 32 is undefined.
    return size >= 4 ? value : value & ((1u << (8 * size)) - 1);
}

// Goes past onEntryWrite: nothing is journaled and the drive does not react, so a control word set
// this way does not change the state.
void CDs402TestDrive::setRawValue(unsigned short index, unsigned char subIndex, std::uint32_t value)
{
    CObjDicAccessGuard guard(objectDictionary());
    slot(index, subIndex) = value;
}

// Views the first two bytes of the slot as the status word, which is its low half on a
// little-endian host. As with slot, the caller holds the lock.
std::uint16_t& CDs402TestDrive::statusWordSlot() const
{
    return *reinterpret_cast<std::uint16_t*>(&slot(STATUS_WORD, 0));
}

std::uint16_t CDs402TestDrive::statusWord() const
{
    return static_cast<std::uint16_t>(rawValue(STATUS_WORD, 0));
}

// Configuration

void CDs402TestDrive::setDeviceType(std::uint32_t deviceType)
{
    CObjDicAccessGuard guard(objectDictionary());
    d_func()->deviceType = deviceType;
}

void CDs402TestDrive::setSupportedModes(std::uint32_t modes)
{
    setRawValue(SUPPORTED_MODES, 0, modes);
}

// Counts from the next write to the modes of operation; a change already pending keeps its due
// time.
void CDs402TestDrive::setModeDisplayDelay(std::chrono::milliseconds delay)
{
    CObjDicAccessGuard guard(objectDictionary());
    m_settings.modeDisplayDelay = delay;
}

// With false, a requested mode is stored but the display stays as it is, as with a drive that
// ignores the request.
void CDs402TestDrive::setModeDisplayFollows(bool follows)
{
    CObjDicAccessGuard guard(objectDictionary());
    m_settings.modeDisplayFollows = follows;
}

// With false, a new set-point stays unacknowledged until acknowledgeSetPoint is called.
void CDs402TestDrive::setAcknowledgeSetPoints(bool acknowledge)
{
    CObjDicAccessGuard guard(objectDictionary());
    m_settings.acknowledgeSetPoints = acknowledge;
}

// With false, a new set-point clears target reached and the axis stays where it is until
// reachTarget is called.
void CDs402TestDrive::setTargetReachedAtOnce(bool atOnce)
{
    CObjDicAccessGuard guard(objectDictionary());
    m_settings.targetReachedAtOnce = atOnce;
}

void CDs402TestDrive::setFaultResettable(bool resettable)
{
    CObjDicAccessGuard guard(objectDictionary());
    m_settings.faultResettable = resettable;
}

void CDs402TestDrive::setQuickStopRamp(std::chrono::milliseconds ramp)
{
    CObjDicAccessGuard guard(objectDictionary());
    m_settings.quickStopRamp = ramp;
}

// The hook decides whether a read is answered; false refuses it. An empty function answers them
// again.
void CDs402TestDrive::setReadHook(ReadHook hook)
{
    CObjDicAccessGuard guard(objectDictionary());
    m_readHook = std::move(hook);
}

// Hooks

void CDs402TestDrive::enterState(std::uint16_t state)
{
    // Replaces the state bits and keeps the rest: 0x1627 (operation enabled) with state 0x40
    // (switch on disabled) becomes 0x1640. The velocity follows at once, since leaving operation
    // enabled stops the axis. Callers hold the lock.
    std::uint16_t& statusWord = statusWordSlot();
    statusWord = static_cast<std::uint16_t>((statusWord & ~STATE_MASK) | state);
    followTargetVelocity();
}

void CDs402TestDrive::setState(eState state)
{
    CObjDicAccessGuard guard(objectDictionary());
    // A fault reaction or ramp still running would otherwise overwrite the forced state when its
    // time is up.
    m_faultReactionPending = false;
    m_quickStopRampPending = false;
    enterState(state);
}

void CDs402TestDrive::forceFault()
{
    setState(FAULT);
}

void CDs402TestDrive::forceFaultReaction(std::chrono::milliseconds duration)
{
    // The state changes now and applyDueChanges turns it into a fault after the duration. Commands
    // in between are ignored by runStateMachine, so the reaction cannot be cut short by the
    // master.
    CObjDicAccessGuard guard(objectDictionary());
    enterState(FAULT_REACTION_ACTIVE);
    m_faultReactionPending = true;
    m_faultReactionEnd = Clock::now() + duration;
}

void CDs402TestDrive::setStatusBits(std::uint16_t mask, bool on)
{
    CObjDicAccessGuard guard(objectDictionary());
    std::uint16_t& statusWord = statusWordSlot();
    statusWord = static_cast<std::uint16_t>(on ? (statusWord | mask) : (statusWord & ~mask));
}

// Pending timed changes stay in force, unlike with setState, and the velocity does not follow the
// new state bits.
void CDs402TestDrive::setRawStatusWord(std::uint16_t statusWord)
{
    CObjDicAccessGuard guard(objectDictionary());
    statusWordSlot() = statusWord;
}

void CDs402TestDrive::acknowledgeSetPoint()
{
    CObjDicAccessGuard guard(objectDictionary());
    // Once the master has taken the new set-point bit back, a late acknowledge would start a
    // handshake that nobody asked for, so it is dropped.
    if ((m_controlWord & BIT_NEW_SETPOINT) != 0)
        statusWordSlot() |= BIT_MODE_SPECIFIC;
}

// Ends the motion to the last accepted set-point. After a quick stop the pending target is the
// position where the axis stood, so the call does not move it.
void CDs402TestDrive::reachTarget()
{
    CObjDicAccessGuard guard(objectDictionary());
    slot(POSITION_ACTUAL, 0) = static_cast<std::uint32_t>(m_pendingTarget);
    slot(POSITION_DEMAND, 0) = static_cast<std::uint32_t>(m_pendingTarget);
    statusWordSlot() |= BIT_TARGET_REACHED;
}

// Journal

std::vector<CDs402TestDrive::CAccess> CDs402TestDrive::accesses() const
{
    // Returns a copy made under the lock, so the journal methods below can walk through it while
    // the node's thread goes on recording.
    CObjDicAccessGuard guard(objectDictionary());
    return m_journal;
}

std::vector<std::string> CDs402TestDrive::journal() const
{
    std::vector<std::string> out;
    for (const CAccess& access : accesses())
        out.push_back(access.text());
    return out;
}

// Keeps the accesses to the given indexes in their order, whatever their sub-index. An empty list
// gives an empty journal.
std::vector<std::string> CDs402TestDrive::journal(const std::vector<unsigned short>& indexes) const
{
    std::vector<std::string> out;
    for (const CAccess& access : accesses())
        if (std::find(indexes.begin(), indexes.end(), access.index) != indexes.end())
            out.push_back(access.text());
    return out;
}

std::vector<std::string> CDs402TestDrive::journalWithoutModeReads() const
{
    std::vector<std::string> out;
    // Drops reads of the mode display, so that the number of polls does not matter to a
    // comparison; writes to it stay.
    for (const CAccess& access : accesses())
        if (access.kind != 'R' || access.index != MODES_DISPLAY)
            out.push_back(access.text());
    return out;
}

// Control words of the first axis, in the order written and whatever their source. Repeated values
// stay in the list; those of a further axis, such as 6840h, are left out.
std::vector<std::uint16_t> CDs402TestDrive::controlWords() const
{
    std::vector<std::uint16_t> out;
    for (const CAccess& access : accesses())
        if (access.kind == 'W' && access.index == CONTROL_WORD && access.subIndex == 0)
            out.push_back(static_cast<std::uint16_t>(access.value));
    return out;
}

void CDs402TestDrive::clearJournal()
{
    CObjDicAccessGuard guard(objectDictionary());
    m_journal.clear();
}

// PDOs

int CDs402TestDrive::mapTxPdo(unsigned int number, const std::vector<Zub::CObjDicIndex>& entries)
{
    return mapSlavePdo(*this, SLAVE_TX_PDO, number, entries);
}

int CDs402TestDrive::mapRxPdo(unsigned int number, const std::vector<Zub::CObjDicIndex>& entries)
{
    return mapSlavePdo(*this, SLAVE_RX_PDO, number, entries);
}

// What the drive does

bool CDs402TestDrive::notifyObjDicRead(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode)
{
    // What is due shows in the answer, also where the node's cycle is late:
    // the whole process stalls with the master on a loaded machine, and the
    // master may ask before the cycle has run. The status PDO goes out as
    // when the cycle makes the change, before the answer.
    if (applyDueChanges())
        processTPDOs();
    // The hook is copied under the lock and called outside it, so it may be replaced meanwhile and
    // does not hold up the dictionary.
    ReadHook hook;
    {
        CObjDicAccessGuard guard(objectDictionary());
        // Recorded before the hook decides, so refused reads are in the journal too. The value
        // stays 0, as it is not looked up here.
        m_journal.push_back({'R', index, subIndex, 0, 0, false, Clock::now()});
        hook = m_readHook;
    }
    if (!hook || hook(index, subIndex))
        return true;
    // The general error of CiA 301.
    abortCode = 0x08000000u;
    return false;
}

bool CDs402TestDrive::onEntryWrite(Zub::CLocalObjDicEntry* entry, Zub::CObjDicWriteParam& param)
{
    // Called with the dictionary's lock held.
    entry->writeData(param.newData);
    const unsigned short index = entry->index();
    const unsigned char subIndex = entry->subIndex();
    const unsigned int bits = 8 * entry->dataSize();
    // Bytes of the slot beyond the object's size are cut off, so an INTEGER16 of -1 is journaled
    // as FFFF.
    const std::uint32_t value = slot(index, subIndex) & (bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
    // The journal entry comes before the reactions, so it holds the value as written, whatever the
    // drive then makes of it.
    m_journal.push_back(
        {'W', index, subIndex, value, static_cast<unsigned char>(entry->dataSize()), param.source == 1, Clock::now()});
    if (index == CONTROL_WORD && subIndex == 0) {
        const std::uint16_t previous = m_controlWord;
        // Set before the state machine runs, because enterState ends in followTargetVelocity,
        // which reads the halt bit from this member.
        m_controlWord = static_cast<std::uint16_t>(value);
        runStateMachine(previous, m_controlWord);
        runModeBehaviour(previous, m_controlWord);
        controlWordWritten(previous, m_controlWord);
        // Needed although enterState does the same: going from 0x0F to 0x10F sets halt without a
        // change of state, and the axis must stop then too.
        followTargetVelocity();
    } else if (index == MODES_OF_OPERATION && subIndex == 0 && m_settings.modeDisplayFollows) {
        if (m_settings.modeDisplayDelay.count() == 0) {
            displayRequestedMode();
        } else {
            // A second request before the time is up restarts the delay, and the display then
            // takes the latest mode, since displayRequestedMode reads the object when it runs.
            m_modeDisplayPending = true;
            m_modeDisplayDue = Clock::now() + m_settings.modeDisplayDelay;
        }
    } else if ((index == TARGET_VELOCITY || index == VL_TARGET_VELOCITY) && subIndex == 0) {
        followTargetVelocity();
    }
    // Comes last and with the lock held, so it sees the state and the status word that the write
    // has led to.
    entryWritten(index, subIndex, value);
    return true;
}

void CDs402TestDrive::entryWritten(unsigned short, unsigned char, std::uint32_t)
{
}

void CDs402TestDrive::controlWordWritten(std::uint16_t, std::uint16_t)
{
}

// Moves the drive by one command. From switch on disabled, 0x06 leads to ready to switch on, 0x07
// to switched on and 0x0F to operation enabled. A command that does not fit the state is ignored,
// and 0x0F may also skip switched on.
void CDs402TestDrive::runStateMachine(std::uint16_t previous, std::uint16_t current)
{
    const std::uint16_t state = statusWordSlot() & STATE_MASK;
    // Mask 0x4F leaves out bit 5 (quick stop), which has no say in the fault states.
    if ((state & 0x4F) == FAULT) {
        // A reset takes a rising edge: 0x00 and then 0x80 resets, while a bit that was already set
        // when the fault came must first drop.
        const bool resetEdge = (previous & BIT_FAULT_RESET) == 0 && (current & BIT_FAULT_RESET) != 0;
        if (resetEdge && m_settings.faultResettable)
            enterState(SWITCH_ON_DISABLED);
        return;
    }
    if ((state & 0x4F) == FAULT_REACTION_ACTIVE || (current & BIT_FAULT_RESET) != 0)
        return;
    // The masks follow the command table of CiA 402. Bit 1 clear is disable voltage, and bit 1 set
    // with bit 2 clear is quick stop, so 0x0B counts as quick stop although its enable bits are
    // set.
    if (isCommand(current, 0x82, 0x00)) {
        enterState(SWITCH_ON_DISABLED);
    } else if (isCommand(current, 0x86, 0x02)) {
        if (state == OPERATION_ENABLED)
            startQuickStop();
        else if (state == READY_TO_SWITCH_ON || state == SWITCHED_ON)
            enterState(SWITCH_ON_DISABLED);
    } else if (isCommand(current, 0x87, 0x06)) {
        // From quick stop active, shutdown has no effect; the way out is disable voltage, the end
        // of the ramp or, with option codes 5 to 8, enable operation.
        if (state != QUICK_STOP_ACTIVE)
            enterState(READY_TO_SWITCH_ON);
    } else if (isCommand(current, 0x8F, 0x07)) {
        if (state == READY_TO_SWITCH_ON || state == OPERATION_ENABLED)
            enterState(SWITCHED_ON);
    } else if (isCommand(current, 0x8F, 0x0F)) {
        const bool backFromQuickStop = state == QUICK_STOP_ACTIVE
            && staysInQuickStop(static_cast<std::int16_t>(slot(QUICK_STOP_OPTION_CODE, 0)));
        if (state == READY_TO_SWITCH_ON || state == SWITCHED_ON || backFromQuickStop)
            enterState(OPERATION_ENABLED);
    }
}

// With the default option code 2 the drive stays in quick stop active for the ramp and then goes
// to switch on disabled. With code 6 no end is pending, and the state lasts until a command
// changes it.
void CDs402TestDrive::startQuickStop()
{
    const auto optionCode = static_cast<std::int16_t>(slot(QUICK_STOP_OPTION_CODE, 0));
    // 0 disables the drive function at once.
    if (optionCode == 0) {
        enterState(SWITCH_ON_DISABLED);
        return;
    }
    enterState(QUICK_STOP_ACTIVE);
    m_quickStopRampPending = !staysInQuickStop(optionCode);
    m_quickStopRampEnd = Clock::now() + m_settings.quickStopRamp;
    // The axis stands at the end of the ramp, short of a pending target.
    m_pendingTarget = static_cast<std::int32_t>(slot(POSITION_ACTUAL, 0));
    statusWordSlot() |= BIT_TARGET_REACHED;
}

void CDs402TestDrive::followTargetVelocity()
{
    // The displayed mode counts, not the requested one, so during a mode display delay the axis
    // still behaves as in the old mode.
    const signed char mode = static_cast<signed char>(slot(MODES_DISPLAY, 0));
    const bool running
        = (statusWordSlot() & STATE_MASK) == OPERATION_ENABLED && (m_controlWord & BIT_HALT) == 0;
    if (mode == MODE_PROFILE_VELOCITY) {
        // With a target of 500, enabling sets the actual velocity to 500 and clears bit 12; halt
        // or leaving operation enabled brings it back to 0 and sets the bit.
        const std::uint32_t velocity = running ? slot(TARGET_VELOCITY, 0) : 0;
        // Speed zero changes with the velocity only, so a bit 12 that a
        // test set itself stays as it is while nothing moves.
        if (velocity != slot(VELOCITY_ACTUAL, 0)) {
            m_speedZero = velocity == 0;
            std::uint16_t& statusWord = statusWordSlot();
            statusWord = static_cast<std::uint16_t>(m_speedZero ? (statusWord | BIT_MODE_SPECIFIC)
                                                                : (statusWord & ~BIT_MODE_SPECIFIC));
        }
        slot(VELOCITY_ACTUAL, 0) = velocity;
    } else if (mode == MODE_VELOCITY) {
        slot(VL_VELOCITY_ACTUAL, 0) = running ? slot(VL_TARGET_VELOCITY, 0) : 0;
    }
}

void CDs402TestDrive::displayRequestedMode()
{
    // m_speedZero records that bit 12 was set as speed zero, so a bit 12 from another source
    // survives the change of mode.
    slot(MODES_DISPLAY, 0) = slot(MODES_OF_OPERATION, 0);
    // Bit 12 means something else in the other modes.
    if (m_speedZero && static_cast<signed char>(slot(MODES_DISPLAY, 0)) != MODE_PROFILE_VELOCITY) {
        m_speedZero = false;
        statusWordSlot() &= static_cast<std::uint16_t>(~BIT_MODE_SPECIFIC);
    }
    followTargetVelocity();
}

void CDs402TestDrive::runModeBehaviour(std::uint16_t previous, std::uint16_t current)
{
    const signed char mode = static_cast<signed char>(slot(MODES_DISPLAY, 0));
    std::uint16_t& statusWord = statusWordSlot();
    const bool risingSetPoint = (previous & BIT_NEW_SETPOINT) == 0 && (current & BIT_NEW_SETPOINT) != 0;
    if (mode == MODE_PROFILE_POSITION) {
        // Second half of the handshake: the master drops the new set-point bit and the drive
        // answers by dropping its acknowledge.
        if ((current & BIT_NEW_SETPOINT) == 0) {
            statusWord &= static_cast<std::uint16_t>(~BIT_MODE_SPECIFIC);
            return;
        }
        // A control word repeated with the bit still set does not start another motion.
        if (!risingSetPoint)
            return;
        const auto target = static_cast<std::int32_t>(slot(TARGET_POSITION, 0));
        const auto actual = static_cast<std::int32_t>(slot(POSITION_ACTUAL, 0));
        // With an actual position of 1000 and a target of 200, control word 0x5F (relative) leads
        // to 1200 and 0x1F (absolute) to 200.
        m_pendingTarget = (current & BIT_RELATIVE) != 0 ? actual + target : target;
        // Cleared before the acknowledge, so the master does not take the bit of the previous
        // motion for this one.
        statusWord &= static_cast<std::uint16_t>(~BIT_TARGET_REACHED);
        if (m_settings.acknowledgeSetPoints)
            statusWord |= BIT_MODE_SPECIFIC;
        if (m_settings.targetReachedAtOnce) {
            slot(POSITION_ACTUAL, 0) = static_cast<std::uint32_t>(m_pendingTarget);
            slot(POSITION_DEMAND, 0) = static_cast<std::uint32_t>(m_pendingTarget);
            statusWord |= BIT_TARGET_REACHED;
        }
    } else if (mode == MODE_HOMING && risingSetPoint
               && static_cast<signed char>(slot(HOMING_METHOD, 0)) == HOMING_ON_CURRENT_POSITION) {
        // The current position becomes home without motion: a home offset of 100 gives an actual
        // position of -100. Other homing methods do nothing here.
        const auto offset = static_cast<std::int32_t>(slot(HOME_OFFSET, 0));
        slot(POSITION_ACTUAL, 0) = static_cast<std::uint32_t>(-offset);
        slot(POSITION_DEMAND, 0) = static_cast<std::uint32_t>(-offset);
        statusWord |= BIT_MODE_SPECIFIC;
    }
}

int CDs402TestDrive::processApplication()
{
    // The cycle sends the status PDO after this.
    applyDueChanges();
    return 0;
}

// An end time counts only while its flag is set. The caller holds the lock.
bool CDs402TestDrive::isDue(Clock::time_point now) const
{
    return (m_modeDisplayPending && now >= m_modeDisplayDue) || (m_faultReactionPending && now >= m_faultReactionEnd)
        || (m_quickStopRampPending && now >= m_quickStopRampEnd);
}

bool CDs402TestDrive::applyDueChanges()
{
    // One time for both checks: a change that falls due while the PDOs go out waits for the next
    // call, which sends the state before it first.
    const Clock::time_point now = Clock::now();
    {
        CObjDicAccessGuard guard(objectDictionary());
        if (!isDue(now))
            return false;
    }
    // A state that a command made since the last status PDO goes out before
    // a timed change takes its place: where a stall held the cycle up past
    // the end of a ramp, quick stop active would never show on the bus.
    if (isControllerOpen())
        processTPDOs();
    // The lock was free while the PDOs went out, so a command or setState may have come in
    // between; the flags are therefore checked again.
    CObjDicAccessGuard guard(objectDictionary());
    bool changed = false;
    if (m_modeDisplayPending && now >= m_modeDisplayDue) {
        m_modeDisplayPending = false;
        displayRequestedMode();
        changed = true;
    }
    if (m_faultReactionPending && now >= m_faultReactionEnd) {
        m_faultReactionPending = false;
        enterState(FAULT);
        changed = true;
    }
    if (m_quickStopRampPending && now >= m_quickStopRampEnd) {
        m_quickStopRampPending = false;
        // Unless a fault or a disable voltage came first.
        if ((statusWordSlot() & STATE_MASK) == QUICK_STOP_ACTIVE) {
            enterState(SWITCH_ON_DISABLED);
            changed = true;
        }
    }
    // A ramp that ended in another state clears its flag without counting as a change, so
    // notifyObjDicRead sends no further PDO for it.
    return changed;
}

} // namespace ParloTest
