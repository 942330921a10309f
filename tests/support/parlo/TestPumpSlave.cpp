/*
 * Simulates a syringe pump whose dictionary entries lie directly on the variables of its private
 * object. Direct commands from the state machine change the status byte a master reads, and tests
 * set or read the same variables through the slave's methods under the dictionary's access guard.
 * The FSA version chosen at construction decides which of two status bytes is in use. Single
 * objects can also be made to refuse reads or writes, which the notify overrides check before the
 * base class is asked.
 */
#include "tests/support/parlo/TestPumpSlave.h"

#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/profiles/ds434/OperationCommand.h"
#include "tests/support/parlo/Ds402Objects.h"
#include "tests/support/parlo/SlavePdoMapping.h"

namespace ParloTest {

namespace {
using namespace Zub;
using Ds402Objects::keyOf;

} // namespace

bool CTestPumpPrivate::isOlderPump() const
{
    return fsa->version() == DS434::CLabAutomationFSAAdapter::FSA_VERSION_0;
}

// The base class handles the command first, then the status bits follow it. No movement is
// simulated: a dosing bit stays set until OPCMD_STOP_DOSAGE clears it or a test calls
// setPumpStatus.
void CTestPumpPrivate::executeDirectCommand(const DS434::COperationCommand& command)
{
    CRecordingPrivate::executeDirectCommand(command);
    // An older pump reports in pumpStatusV0 with PUMPING, a newer one in pumpStatus with DOSING;
    // the other byte is left alone.
    std::uint8_t& status = isOlderPump() ? pumpStatusV0 : pumpStatus;
    const std::uint8_t dosing = isOlderPump() ? PUMPING : DOSING;
    switch (command.command()) {
    case DS434::OPCMD_DOSE_RELATIVE:
    case DS434::OPCMD_DOSE_ABSOLUTE:
    case DS434::OPCMD_CHANGE_FLOW:
        // With neverDoses set the command still passes through the base class, but the status
        // never shows a dosage, as a master waiting for one would see it.
        if (!neverDoses)
            status |= dosing;
        break;
    case DS434::OPCMD_STOP_DOSAGE:
        // Clears the dosing bit alone, so CALIBRATED survives a stop.
        status = static_cast<std::uint8_t>(status & ~dosing);
        break;
    case DS434::OPCMD_INIT_PUMP:
        // The older pump shows its initialisation run as pumping.
        status |= isOlderPump() ? PUMPING : CALIBRATED;
        break;
    default:
        break;
    }
}

// The base class gets a CTestPumpPrivate as its private object, which is what makes the cast in
// pump() valid.
CPumpSlaveBase::CPumpSlaveBase(unsigned char nodeId, bool olderFSA)
    : CSyringePumpSlave(std::make_unique<CTestPumpPrivate>(), nodeId)
{
    if (olderFSA)
        selectFSAVersion(DS434::CLabAutomationFSAAdapter::FSA_VERSION_0);
    CTestPumpPrivate& d = pump();
    // Each entry refers to a member of the private object rather than to a copy, so these members
    // must stay in place as long as the dictionary is used.
    const auto add = [this](unsigned short index, unsigned char sub, void* data, std::uint32_t size,
                            eStdDataType type, eObjDicEntryAccessType access, eObjDicPdoMapping mapping) {
        addObjDicEntry(index, sub, data, size, type, ENDIAN_CANOPEN, access, mapping);
    };
    constexpr auto RO = OBJDIC_ACCESS_READ_ONLY;
    constexpr auto RW = OBJDIC_ACCESS_READ_WRITE;
    // Sub 0 is the older pump's status byte itself, not a count of subs; both bytes are present
    // whichever version is selected.
    add(0x2082, 0, &d.pumpStatusV0, 1, CANOPEN_UNSIGNED8, RO, OBJDIC_PDO_MAPPING_TPDO);
    add(0x2082, 1, &d.pumpStatus, 1, CANOPEN_UNSIGNED8, RO, OBJDIC_PDO_MAPPING_TPDO);
    addConstObjDicEntry(0x2083, 0, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    add(0x2083, 1, &d.actuatorPosition, 4, CANOPEN_INTEGER32, RW, OBJDIC_PDO_MAPPING_TPDO);
    add(0x2085, 0, &d.valveInitParameter, 1, CANOPEN_UNSIGNED8, RW, OBJDIC_PDO_MAPPING_NONE);
    add(0x2044, 0, &d.digitalInputs, 4, CANOPEN_UNSIGNED32, RO, OBJDIC_PDO_MAPPING_TPDO);
    add(0x2045, 0, &d.digitalOutputs, 4, CANOPEN_UNSIGNED32, RW, OBJDIC_PDO_MAPPING_BOTH);
    // Sub 0 gives the highest sub, 2, one for each analog input.
    addConstObjDicEntry(0x2046, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    add(0x2046, 1, &d.analogInputs[0], 2, CANOPEN_INTEGER16, RO, OBJDIC_PDO_MAPPING_TPDO);
    add(0x2046, 2, &d.analogInputs[1], 2, CANOPEN_INTEGER16, RO, OBJDIC_PDO_MAPPING_TPDO);
}

CTestPumpPrivate& CPumpSlaveBase::pump()
{
    return static_cast<CTestPumpPrivate&>(*d_func());
}

std::uint8_t CPumpSlaveBase::pumpStatus()
{
    CObjDicAccessGuard guard(objectDictionary());
    return pump().isOlderPump() ? pump().pumpStatusV0 : pump().pumpStatus;
}

void CPumpSlaveBase::setPumpStatus(std::uint8_t status)
{
    CObjDicAccessGuard guard(objectDictionary());
    (pump().isOlderPump() ? pump().pumpStatusV0 : pump().pumpStatus) = status;
}

// Works on later commands only: a dosing bit that is already set stays.
void CPumpSlaveBase::setNeverDoses(bool never)
{
    CObjDicAccessGuard guard(objectDictionary());
    pump().neverDoses = never;
}

// Puts the state in directly, whereas clearFSAError goes through raise() with the adapter's idle
// command.
void CPumpSlaveBase::forceFSAState(std::uint8_t state)
{
    CObjDicAccessGuard guard(objectDictionary());
    pump().writeFSAState(state);
}

void CPumpSlaveBase::clearFSAError()
{
    pump().raise(&DS434::CLabAutomationFSAAdapter::commandIdle);
}

void CPumpSlaveBase::setDigitalInputs(std::uint32_t inputs)
{
    CObjDicAccessGuard guard(objectDictionary());
    pump().digitalInputs = inputs;
}

// Channels count from 0 and subs from 1: channel 1 appears at 2046h sub 2. Only channels 0 and 1
// have entries.
void CPumpSlaveBase::setAnalogInput(unsigned int channel, std::int16_t value)
{
    CObjDicAccessGuard guard(objectDictionary());
    pump().analogInputs[channel] = value;
}

void CPumpSlaveBase::setAccumulatedVolume(std::int32_t volume)
{
    CObjDicAccessGuard guard(objectDictionary());
    pump().accumulatedVolume = volume;
}

std::uint32_t CPumpSlaveBase::digitalOutputs()
{
    CObjDicAccessGuard guard(objectDictionary());
    return pump().digitalOutputs;
}

// The callers hold the access guard. Refusals are a set, so refusing an object twice is undone by
// a single call with refused = false, and lifting one that was never set does nothing.
void CPumpSlaveBase::setRefused(std::set<unsigned int>& refusals, unsigned short index, unsigned char subIndex,
                                bool refused)
{
    if (refused)
        refusals.insert(keyOf(index, subIndex));
    else
        refusals.erase(keyOf(index, subIndex));
}

void CPumpSlaveBase::setReadRefused(unsigned short index, unsigned char subIndex, bool refused)
{
    CObjDicAccessGuard guard(objectDictionary());
    setRefused(pump().refusedReads, index, subIndex, refused);
}

void CPumpSlaveBase::setWriteRefused(unsigned short index, unsigned char subIndex, bool refused)
{
    CObjDicAccessGuard guard(objectDictionary());
    setRefused(pump().refusedWrites, index, subIndex, refused);
}

// Takes the guard itself and gives it back on return, before the base class is asked. abortCode is
// written only when the object is refused.
bool CPumpSlaveBase::isRefused(const std::set<unsigned int>& refusals, unsigned short index, unsigned char subIndex,
                               std::uint32_t& abortCode)
{
    CObjDicAccessGuard guard(objectDictionary());
    if (refusals.count(keyOf(index, subIndex)) == 0)
        return false;
    abortCode = Zub::SDO_ABORT_CANNOT_STORE;
    return true;
}

// False refuses the read, with abortCode as the reason. A refused object never reaches the base
// class; for others its answer counts.
bool CPumpSlaveBase::notifyObjDicRead(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode)
{
    return !isRefused(pump().refusedReads, index, subIndex, abortCode)
        && CSyringePumpSlave::notifyObjDicRead(index, subIndex, abortCode);
}

bool CPumpSlaveBase::notifyObjDicWrite(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode)
{
    return !isRefused(pump().refusedWrites, index, subIndex, abortCode)
        && CSyringePumpSlave::notifyObjDicWrite(index, subIndex, abortCode);
}

// The first entry that fails ends the mapping before the PDO's init() is called, so a non-zero
// result means the new mapping was not applied in full.
int CPumpSlaveBase::mapTxPdo(unsigned int number, const std::vector<Zub::CObjDicIndex>& entries)
{
    return mapSlavePdo(*this, SLAVE_TX_PDO, number, entries);
}

int CPumpSlaveBase::mapRxPdo(unsigned int number, const std::vector<Zub::CObjDicIndex>& entries)
{
    return mapSlavePdo(*this, SLAVE_RX_PDO, number, entries);
}

} // namespace ParloTest
