/*
 * Builds the object dictionary of a local pump slave and decides which writes and direct commands
 * it accepts. The constructor registers entries that point straight at members of the private
 * part, so the dictionary and the pump application work on the same values. Writes to checked
 * objects go through a callback that either stores the value or refuses it with an SDO abort code.
 * The option bits govern the valve objects in the constructor and, later in init(), the command
 * bits that isDirectCommandSupported() looks up.
 */
#include "parlo/profiles/ds434/SyringePumpSlave.h"

#include "parlo/profiles/ds434/SyringePumpSlave_p.h"

#include <cstring>

namespace Zub {
namespace DS434Pump {

namespace {

std::uint32_t newValue32(const CObjDicWriteParam& param)
{
    // newData is untyped, so the bytes are copied out instead of being read through a cast pointer
    // that might be misaligned. The entry must be four bytes long, as the objects using this check
    // are.
    std::uint32_t value;
    std::memcpy(&value, param.newData, sizeof value);
    return value;
}

std::uint8_t newValue8(const CObjDicWriteParam& param)
{
    return *static_cast<const std::uint8_t*>(param.newData);
}

bool refuse(CObjDicWriteParam& param, std::uint32_t abortCode)
{
    param.abortCode = abortCode;
    return false;
}

} // namespace

CSyringePumpSlavePrivate::CSyringePumpSlavePrivate()
{
    // Valve and pump initialisation (30h-33h) are always there.
    supportedCommands[3] = 0x000F;
}

CSyringePumpSlavePrivate::~CSyringePumpSlavePrivate() = default;

bool CSyringePumpSlavePrivate::isDirectCommandSupported(std::uint8_t command)
{
    // Eight words of 16 bits cover codes 00h to 7Fh; 80h would select word 8, one past the end of
    // the array.
    if (command >= 0x80)
        return false;
    // The upper part of the code picks the word and the low four bits pick the bit: 42h is 66, so
    // word 4, bit 2.
    return (supportedCommands[command / 16] & (1u << (command & 0x0F))) != 0;
}

void CSyringePumpSlavePrivate::addSupportedCommand(std::uint8_t command)
{
    // Setting a bit twice leaves it as it is, which lets init() run again; a code the table cannot
    // hold is dropped without notice.
    if (command < 0x80)
        supportedCommands[command / 16] = static_cast<std::uint16_t>(supportedCommands[command / 16]
                                                                     | (1u << (command & 0x0F)));
}

bool CSyringePumpSlavePrivate::isParameterStateActive() const
{
    // Exactly one state passes for each FSA version: with version 0 Idle is refused, with the
    // others Config is.
    const std::uint8_t wanted = fsa->version() == DS434::CLabAutomationFSAAdapter::FSA_VERSION_0
        ? DS434::FSA_STATE_CONFIG
        : DS434::FSA_STATE_IDLE;
    return fsaState() == wanted;
}

bool CSyringePumpSlavePrivate::onParameterWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
{
    if (!isParameterStateActive())
        return refuse(param, ABORT_DEVICE_STATE);
    entry->writeData(param.newData);
    return true;
}

bool CSyringePumpSlavePrivate::onNonZeroParameterWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
{
    if (!isParameterStateActive())
        return refuse(param, ABORT_DEVICE_STATE);
    // Comes after the state check, so a zero written in the wrong state is answered with the
    // state's abort code, not with the range code.
    if (newValue32(param) == 0)
        return refuse(param, ABORT_VALUE_RANGE);
    entry->writeData(param.newData);
    return true;
}

bool CSyringePumpSlavePrivate::onValveInitWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
{
    const std::uint8_t value = newValue8(param);
    // Accepts 1 up to the valve count: with a count of 2, writing 3 gives too high and 0 gives too
    // low. Unlike the valve switch, this holds for PDO writes too, as pdoFlag is not looked at,
    // and no FSA state is asked for.
    if (value > valvePositionCount)
        return refuse(param, ABORT_VALUE_TOO_HIGH);
    if (value == 0)
        return refuse(param, ABORT_VALUE_TOO_LOW);
    entry->writeData(param.newData);
    return true;
}

bool CSyringePumpSlavePrivate::onValveSwitchWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
{
    // An RPDO carries what the master's process image holds: it is taken as sent.
    if (param.pdoFlag == 0 && newValue8(param) > valvePositionCount)
        return refuse(param, ABORT_VALUE_TOO_HIGH);
    // A PDO can therefore leave a number above valvePositionCount here, and 0 passes both ways, so
    // code that acts on the target position has to check the range itself.
    entry->writeData(param.newData);
    return true;
}

CSyringePumpSlave::CSyringePumpSlave(std::unique_ptr<CSyringePumpSlavePrivate> priv, unsigned char nodeId)
    : DS434::CLabAutomationSlave(std::move(priv), nodeId)
{
    CSyringePumpSlavePrivate* d = d_func();
    d->deviceType = DEVICE_TYPE;
    // Must be set before the entries below, because the valve part tests it. Changing the options
    // after construction still affects what init() adds, but not which objects exist.
    d->pumpOptions = CSyringePumpSlavePrivate::OPTION_DOSING | CSyringePumpSlavePrivate::OPTION_VALVE;

    using P = CSyringePumpSlavePrivate;
    const ObjDicEntryWriteCallback parameter(d, &P::onParameterWrite);
    const ObjDicEntryWriteCallback nonZero(d, &P::onNonZeroParameterWrite);
    const ObjDicEntryWriteCallback none;
    const auto u32 = [&](unsigned short index, unsigned char sub, void* data, eObjDicEntryAccessType access,
                         eObjDicPdoMapping mapping, const ObjDicEntryWriteCallback& check) {
        CLocalObjDicEntry* entry
            = addObjDicEntry(index, sub, data, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, access, mapping);
        if (!check.isEmpty())
            entry->setEntryWriteCallback(check);
    };
    const auto i32 = [&](unsigned short index, unsigned char sub, void* data, eObjDicEntryAccessType access,
                         eObjDicPdoMapping mapping) {
        addObjDicEntry(index, sub, data, 4, CANOPEN_INTEGER32, ENDIAN_CANOPEN, access, mapping);
    };
    const auto u8 = [&](unsigned short index, unsigned char sub, void* data, eObjDicEntryAccessType access,
                        eObjDicPdoMapping mapping) {
        return addObjDicEntry(index, sub, data, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, access, mapping);
    };
    const auto channels = [&](unsigned short index) {
        addConstObjDicEntry(index, 0, d->channelCount, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    };
    constexpr auto RO = OBJDIC_ACCESS_READ_ONLY;
    constexpr auto RW = OBJDIC_ACCESS_READ_WRITE;
    constexpr auto CONSTANT = OBJDIC_ACCESS_CONST;
    constexpr auto NONE = OBJDIC_PDO_MAPPING_NONE;
    constexpr auto TPDO = OBJDIC_PDO_MAPPING_TPDO;
    constexpr auto RPDO = OBJDIC_PDO_MAPPING_RPDO;

    addObjDicEntry(0x6021, 0, &d->pumpOptions, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN, CONSTANT, NONE);
    addConstObjDicEntry(0x6022, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, CONSTANT);
    u32(0x6022, 1, &d->syringeRatio1[0], RW, NONE, parameter);
    u32(0x6022, 2, &d->syringeRatio1[1], RW, NONE, nonZero);
    addConstObjDicEntry(0x6023, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, CONSTANT);
    u32(0x6023, 1, &d->syringeRatio2[0], RW, NONE, parameter);
    u32(0x6023, 2, &d->syringeRatio2[1], RW, NONE, nonZero);
    u32(0x6024, 0, &d->h6024, CONSTANT, NONE, none);
    u32(0x6026, 0, &d->maximumActuatorPosition, CONSTANT, NONE, none);
    u32(0x6027, 0, &d->h6027, RW, NONE, nonZero);
    u32(0x6028, 0, &d->maximumDosableVolume, RW, NONE, nonZero);
    u32(0x602E, 0, &d->h602E, RW, NONE, nonZero);
    u32(0x6029, 0, &d->maximumFlow, RO, NONE, none);
    u32(0x602A, 0, &d->maximumVolume, RO, NONE, none);
    u32(0x602F, 0, &d->h602F, RO, NONE, none);
    channels(0x6040);
    i32(0x6040, 1, &d->currentFlow, RO, TPDO);
    u32(0x6041, 0, &d->h6041, RW, NONE, none);
    channels(0x6042);
    i32(0x6042, 1, &d->accumulatedVolume, RO, TPDO);
    u32(0x6043, 0, &d->h6043, RW, NONE, none);
    channels(0x6045);
    i32(0x6045, 1, &d->h6045_1, RO, TPDO);
    u32(0x6046, 0, &d->h6046, RW, NONE, none);
    // Dosing values can arrive by RPDO and get no write check here, so this class does not tie
    // them to an FSA state; the volume is signed, the flow is not.
    i32(0x6050, 0, &d->dosingVolume, RW, RPDO);
    u32(0x6051, 0, &d->h6051, RW, NONE, none);
    u32(0x6052, 0, &d->dosingFlow, RW, RPDO, none);
    u32(0x6053, 0, &d->h6053, RW, NONE, none);
    u32(0x6032, 0, &d->flowAcceleration, RW, RPDO, none);
    u32(0x6033, 0, &d->h6033, RW, NONE, none);
    u32(0x6034, 0, &d->flowDeceleration, RW, RPDO, none);
    u32(0x6035, 0, &d->h6035, RW, NONE, none);
    u32(0x2041, 0, &d->maximumFlowAcceleration, RO, NONE, none);
    u32(0x2042, 0, &d->minimumFlowAcceleration, RO, NONE, none);
    u32(0x2043, 0, &d->minimumFlow, RO, NONE, none);
    channels(0x6054);
    i32(0x6054, 1, &d->h6054_1, RW, RPDO);

    // Leaves the constructor for a pump without a valve, so an object that such a pump needs too
    // has to be registered above this line.
    if ((d->pumpOptions & CSyringePumpSlavePrivate::OPTION_VALVE) == 0)
        return;
    channels(0x6060);
    d->valveInitPosition = 1;
    u8(0x6060, 1, &d->valveInitPosition, RW, RPDO)
        ->setEntryWriteCallback(ObjDicEntryWriteCallback(d, &P::onValveInitWrite));
    channels(0x6061);
    u8(0x6061, 1, &d->valvePositionCount, RO, NONE);
    channels(0x6062);
    u8(0x6062, 1, &d->actualValvePosition, RO, TPDO);
    channels(0x6063);
    d->h6063_1 = 0;
    u8(0x6063, 1, &d->h6063_1, RO, TPDO);
    u8(0x6064, 0, &d->targetValvePosition, RW, RPDO)
        ->setEntryWriteCallback(ObjDicEntryWriteCallback(d, &P::onValveSwitchWrite));
}

CSyringePumpSlave::~CSyringePumpSlave() = default;

CSyringePumpSlavePrivate* CSyringePumpSlave::d_func()
{
    return static_cast<CSyringePumpSlavePrivate*>(CLabAutomationSlave::d_func());
}

const CSyringePumpSlavePrivate* CSyringePumpSlave::d_func() const
{
    return static_cast<const CSyringePumpSlavePrivate*>(CLabAutomationSlave::d_func());
}

void CSyringePumpSlave::init()
{
    CLabAutomationSlave::init();
    CSyringePumpSlavePrivate* d = d_func();
    // The write hook reads the command set on the dispatch thread.
    CObjDicAccessGuard guard(objectDictionary());
    // Codes are added and not removed here: clearing an option and calling init() again keeps its
    // commands. The four dosing codes set bits 0, 1, 2 and 15 of word 4, which makes 8007h.
    if (d->pumpOptions & CSyringePumpSlavePrivate::OPTION_DOSING)
        for (std::uint8_t command : {0x40, 0x41, 0x42, 0x4F})
            d->addSupportedCommand(command);
    if (d->pumpOptions & CSyringePumpSlavePrivate::OPTION_VALVE)
        d->addSupportedCommand(0x50);
    // The constructor sets options 1h and 2h, so these and the 7xh codes come in when the
    // application has set bits 4h and 8h before init().
    if (d->pumpOptions & CSyringePumpSlavePrivate::OPTION_COMMANDS_6X)
        for (std::uint8_t command : {0x61, 0x62, 0x63})
            d->addSupportedCommand(command);
    if (d->pumpOptions & CSyringePumpSlavePrivate::OPTION_COMMANDS_7X)
        for (std::uint8_t command : {0x71, 0x72, 0x73})
            d->addSupportedCommand(command);
}

} // namespace DS434Pump
} // namespace Zub
