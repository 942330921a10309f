/*
 * Keeps the error state of a local node and gives the object dictionary the addresses of the
 * fields behind 1001h, 1003h and 1014h. A report changes the active set, the error register and
 * the history under both the dictionary and the node guard, then sends an EMCY. Single errors
 * coming and going are also passed to errorSignal while the guards are held. process compares the
 * CAN controller's state bits with those of its last call and turns the differences into such
 * reports.
 */
#include "parlo/emcy/SlaveErrorHandler.h"

#include "parlo/common/CANMsg.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/objdic/SdoTransferData.h"
#include "parlo/slave/SlaveDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Zub {

class CSlaveErrorHandlerPrivate
{
public:
    CSlaveDevice* node = nullptr;
    std::uint8_t errorRegister = 0;
    std::uint8_t recordedCount = 0;
    // Newest error at index 0. The low 16 bits of an element hold the error code, the high 16 bits
    // the low 16 bits of the manufacturer field.
    std::uint32_t recorded[CSlaveErrorHandler::MAX_RECORDED_ERRORS] = {};
    std::uint32_t emcyCobId = 0;
    // Ordered by errorCode alone, so a code is held once whatever its register bits are.
    std::set<stActiveError> active;
    // Starts at 0, so bits already set at the first call of process count as changes and are
    // reported.
    unsigned int lastControllerState = 0;
    // Atomic because hasFatalError reads it without the node's lock.
    std::atomic<bool> fatal{false};
};

namespace {

constexpr unsigned short ERROR_REGISTER_INDEX = 0x1001;
constexpr unsigned short ERROR_FIELD_INDEX = 0x1003;
constexpr unsigned short EMCY_COBID_INDEX = 0x1014;

// Dictionary first, then the node: the node's lock order.
class CHandlerGuard
{
public:
    explicit CHandlerGuard(CSlaveDevice* node)
        : m_dictionary(node != nullptr ? node->objectDictionary() : nullptr)
        , m_node(node)
    {
    }

private:
    // Members are built in declaration order and destroyed in reverse, whatever the initializer
    // list says. Swapping these two lines would reverse the lock order.
    CObjDicAccessGuard m_dictionary;
    CSlaveDeviceAccessGuard m_node;
};

} // namespace

CSlaveErrorHandler::CSlaveErrorHandler(CSlaveDevice* node)
    : d(std::make_unique<CSlaveErrorHandlerPrivate>())
{
    d->node = node;
    // Node id 5 gives 85h; without a node the plain base 80h remains.
    d->emcyCobId = 0x80u + (node != nullptr ? node->getNodeId() : 0u);
}

CSlaveErrorHandler::~CSlaveErrorHandler() = default;

void CSlaveErrorHandler::registerObjDicEntries(CLocalObjDictionary& dictionary)
{
    dictionary.addObjDicEntry(ERROR_REGISTER_INDEX, 0, &d->errorRegister, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN,
                              OBJDIC_ACCESS_READ_ONLY, OBJDIC_PDO_MAPPING_TPDO);
    // The 1003h entries carry this object as their last argument, which ties them to the special
    // cases in sdoReadData and sdoWriteData; 1001h goes without it.
    dictionary.addObjDicEntry(ERROR_FIELD_INDEX, 0, &d->recordedCount, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN,
                              OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE, this);
    // Sub-index 1 is recorded[0], the newest error, because sub-index 0 is taken by the count.
    for (unsigned char sub = 1; sub <= MAX_RECORDED_ERRORS; ++sub)
        dictionary.addObjDicEntry(ERROR_FIELD_INDEX, sub, &d->recorded[sub - 1], 4, CANOPEN_UNSIGNED32,
                                  ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY, OBJDIC_PDO_MAPPING_NONE, this);
    dictionary.addObjDicEntry(EMCY_COBID_INDEX, 0, &d->emcyCobId, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                              OBJDIC_ACCESS_CONST, OBJDIC_PDO_MAPPING_NONE, this);
}

void CSlaveErrorHandler::sdoReadData(CSdoTransferData& transfer)
{
    CSlaveDeviceAccessGuard guard(d->node);
    // Sub-index 0 is never above the count, so the count itself stays readable. With three errors
    // recorded, sub-indexes 1 to 3 are passed on and 4 to 16 abort with no data.
    if (transfer.entry != nullptr && transfer.entry->index() == ERROR_FIELD_INDEX
        && transfer.entry->subIndex() > d->recordedCount) {
        transfer.abortCode = SDO_ABORT_NO_DATA;
        return;
    }
    IRemotelyAccessible::sdoReadData(transfer);
}

void CSlaveErrorHandler::sdoWriteData(CSdoTransferData& transfer)
{
    if (transfer.entry == nullptr || transfer.writeParam == nullptr)
        return;
    // Just the count of 1003h is special here; writes to other entries take the inherited path.
    if (transfer.entry->index() != ERROR_FIELD_INDEX || transfer.entry->subIndex() != 0) {
        IRemotelyAccessible::sdoWriteData(transfer);
        return;
    }
    const std::uint8_t value = *static_cast<const std::uint8_t*>(transfer.writeParam->newData);
    // Zero is the single value accepted and means clear the history. Another value aborts the
    // transfer and leaves the history as it is.
    if (value != 0) {
        transfer.abortCode = SDO_ABORT_VALUE_RANGE;
        return;
    }
    CSlaveDeviceAccessGuard guard(d->node);
    // The active errors and the error register are left alone: clearing the history does not
    // resolve an error.
    d->recordedCount = 0;
    std::fill(std::begin(d->recorded), std::end(d->recorded), 0u);
}

void CSlaveErrorHandler::restoreData(CLocalObjDicEntry*, const void*)
{
}

void CSlaveErrorHandler::reportErrorOccurred(std::uint16_t errorCode, eErrRegBit bit,
                                             std::uint64_t manufacturerField)
{
    // Code 0 in an EMCY announces a resolved error, so it cannot be reported as one that occurred.
    if (errorCode == 0)
        return;
    CHandlerGuard guard(d->node);
    // A repeated report neither shifts the history nor sends a frame. isErrorActive takes the node
    // guard again inside this one, so that lock must let its holder enter twice.
    if (isErrorActive(errorCode))
        return;
    d->errorRegister = static_cast<std::uint8_t>(d->errorRegister | bit);
    // An error without a register bit is an event: reporting it again records and sends it again,
    // and reportErrorGone will not find it.
    if (bit != ERR_REG_NONE)
        d->active.insert(stActiveError{errorCode, static_cast<std::uint8_t>(bit)});
    // Moves each element one place up and drops the sixteenth. The ranges overlap with the target
    // higher, so the copy has to run from the back.
    std::copy_backward(std::begin(d->recorded), std::end(d->recorded) - 1, std::end(d->recorded));
    // Code 8110h with manufacturer field 1234h is stored as 12348110h; higher bits of the field
    // reach the EMCY but not the history.
    d->recorded[0] = errorCode | (static_cast<std::uint32_t>(manufacturerField & 0xFFFFu) << 16);
    if (d->recordedCount < MAX_RECORDED_ERRORS)
        ++d->recordedCount;
    // Comes after the register update, because sendEmcy puts the current register into byte 2.
    sendEmcy(errorCode, manufacturerField);
    // Connected slots run with the dictionary and node guards still held.
    errorSignal.emit(errorCode, true);
}

void CSlaveErrorHandler::reportErrorGone(std::uint16_t errorCode)
{
    CHandlerGuard guard(d->node);
    // The lookup compares codes alone, so the 0 for the register bits is a mere filler.
    const auto it = d->active.find(stActiveError{errorCode, 0});
    if (it == d->active.end())
        return;
    d->active.erase(it);
    // Rebuilt from the errors that remain, since several may share a bit. If 8110h and 8120h both
    // hold the communication bit 16 and 8110h goes, the register stays 16; just clearing the bit
    // would lose 8120h.
    std::uint8_t reg = 0;
    for (const stActiveError& error : d->active)
        reg = static_cast<std::uint8_t>(reg | error.errorRegisterBits);
    d->errorRegister = reg;
    // Code 0 is sent even while other errors remain active; byte 2 then still shows their register
    // bits.
    sendEmcy(0, 0);
    errorSignal.emit(errorCode, false);
}

void CSlaveErrorHandler::reportError(std::uint16_t errorCode, eErrRegBit bit, std::uint64_t manufacturerField,
                                     bool occurred)
{
    if (occurred)
        reportErrorOccurred(errorCode, bit, manufacturerField);
    else
        reportErrorGone(errorCode);
}

// Leaves the history in 1003h untouched, and asks for the EMCY with code 0 even if nothing was
// active.
void CSlaveErrorHandler::reportAllErrorsGone()
{
    CHandlerGuard guard(d->node);
    d->active.clear();
    d->errorRegister = 0;
    sendEmcy(0, 0);
}

void CSlaveErrorHandler::reportFatalError()
{
    // Under the node's lock, where the NMT slave tests it with each state it
    // enters: once this returns, the node's NMT state no longer changes.
    CSlaveDeviceAccessGuard guard(d->node);
    d->fatal = true;
}

std::uint8_t CSlaveErrorHandler::errorRegister() const
{
    CSlaveDeviceAccessGuard guard(d->node);
    return d->errorRegister;
}

bool CSlaveErrorHandler::hasCommError() const
{
    return (errorRegister() & ERR_REG_COMMUNICATION) != 0;
}

bool CSlaveErrorHandler::hasErrors() const
{
    CSlaveDeviceAccessGuard guard(d->node);
    return !d->active.empty();
}

bool CSlaveErrorHandler::isErrorActive(std::uint16_t errorCode) const
{
    CSlaveDeviceAccessGuard guard(d->node);
    return d->active.count(stActiveError{errorCode, 0}) != 0;
}

// Returns a copy made under the guard, so the caller can walk it while further errors are
// reported.
std::set<stActiveError> CSlaveErrorHandler::activeErrors() const
{
    CSlaveDeviceAccessGuard guard(d->node);
    return d->active;
}

bool CSlaveErrorHandler::hasFatalError() const
{
    return d->fatal;
}

std::uint8_t CSlaveErrorHandler::recordedErrorCount() const
{
    CSlaveDeviceAccessGuard guard(d->node);
    return d->recordedCount;
}

std::uint32_t CSlaveErrorHandler::recordedError(unsigned int position) const
{
    CSlaveDeviceAccessGuard guard(d->node);
    // Positions count from 1 like the sub-indexes of 1003h. Position 0, positions above 16 and
    // slots not yet filled yield 0.
    return position >= 1 && position <= MAX_RECORDED_ERRORS ? d->recorded[position - 1] : 0;
}

std::uint32_t CSlaveErrorHandler::emcyCobId() const
{
    CSlaveDeviceAccessGuard guard(d->node);
    return d->emcyCobId;
}

// Reads the COB-ID and the error register without a guard of its own; the reporting methods call
// it with the node guard held.
void CSlaveErrorHandler::sendEmcy(std::uint16_t errorCode, std::uint64_t manufacturerField)
{
    // State 5 is operational. In another state the frame is dropped and not sent later, while the
    // register and the history have already been updated.
    if (d->node == nullptr || d->node->getNmtState() != 5)
        return;
    const bool extended = (d->emcyCobId & CCANMsg::EXTENDED_BIT) != 0;
    CCANMsg frame(d->emcyCobId & (extended ? CCANMsg::ID_MASK : CCANMsg::STD_ID_MASK), 8, CAN_DATA_FRAME,
                  extended ? CAN_ID_29BIT : CAN_ID_11BIT);
    // Low byte first: code 8110h goes out as 10h, 81h.
    frame[0] = static_cast<unsigned char>(errorCode & 0xFFu);
    frame[1] = static_cast<unsigned char>(errorCode >> 8);
    frame[2] = d->errorRegister;
    // Bytes 3 to 7 take the low 40 bits of the field, lowest byte first; higher bits are dropped.
    for (unsigned char i = 0; i < 5; ++i)
        frame[3 + i] = static_cast<unsigned char>((manufacturerField >> (8 * i)) & 0xFFu);
    // Straight to the bus: a refused EMCY raises no further error.
    d->node->writeMsgToBus(frame);
}

int CSlaveErrorHandler::process()
{
    if (d->node == nullptr)
        return 0;
    const unsigned int state = d->node->controllerState();
    unsigned int changed;
    {
        // Covers just the comparison and the update of the stored state. It must end before the
        // reports below, which lock the dictionary first; holding the node here would reverse the
        // lock order.
        CSlaveDeviceAccessGuard guard(d->node);
        if (state == d->lastControllerState)
            return 0;
        changed = state ^ d->lastControllerState;
        d->lastControllerState = state;
    }
    constexpr unsigned int BUS_OFF = 0x200, OVERRUN = 0x08, TX_FULL = 0x10, PASSIVE_A = 0x80, PASSIVE_B = 0x100;
    // Bus-off is reported as 8140h when it ends, as an event without a register bit, so it does
    // not stay active.
    if ((changed & BUS_OFF) && !(state & BUS_OFF))
        reportErrorOccurred(0x8140, ERR_REG_NONE, 0);
    if (changed & (OVERRUN | TX_FULL)) {
        // Two bits share this code, which stays active while either is set. Going from 18h to 10h
        // changes bit 08h, but 10h still counts as occurred, and the repeat is ignored.
        reportError(0x8110, ERR_REG_COMMUNICATION, 0, (state & (OVERRUN | TX_FULL)) != 0);
        // Taken out so that these bits do not raise the general 8100h below as well.
        changed &= ~(OVERRUN | TX_FULL);
    }
    if (changed & (PASSIVE_A | PASSIVE_B)) {
        reportError(0x8120, ERR_REG_COMMUNICATION, 0, (state & (PASSIVE_A | PASSIVE_B)) != 0);
        changed &= ~(PASSIVE_A | PASSIVE_B);
    }
    // The two lowest bits raise nothing. Bus-off is still in changed: going from 0 to 200h raises
    // 8100h, and going back to 0 clears it in addition to the 8140h event.
    const unsigned int above = changed & ~0x3u;
    if (above != 0)
        reportError(0x8100, ERR_REG_COMMUNICATION, 0, (state & above) != 0);
    return 0;
}

} // namespace Zub
