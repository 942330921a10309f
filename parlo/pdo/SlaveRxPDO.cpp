/*
 * Carries the data of a received frame into the dictionary. The bus calls processRxMsg(), which
 * takes the dictionary's mutex, checks the frame against the resolved mapping, writes the entries
 * in mapping order and then signals changes. The listener's identifier is a second copy of the one
 * in the COB-ID, so init() and setCOBID() bring it in line after the base class has done its part.
 */
#include "parlo/pdo/SlaveRxPDO.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/pdo/SlavePDO_p.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice.h"

#include <algorithm>

namespace Zub {

namespace {

unsigned int canIdOf(std::uint32_t cobId)
{
    return (cobId & CSlavePDO::COBID_EXTENDED) != 0 ? (cobId & CCANMsg::ID_MASK) : (cobId & CCANMsg::STD_ID_MASK);
}

} // namespace

CSlaveRxPDO::CSlaveRxPDO(CSlaveDevice* node, unsigned char number)
    : CCANListener(PDO)
    , CSlavePDO(std::make_unique<CSlavePDOPrivate>(node, number, true))
{
    m_CanID = canIdOf(d->cobId);
}

CSlaveRxPDO::~CSlaveRxPDO() = default;

int CSlaveRxPDO::init()
{
    const int result = CSlavePDO::init();
    moveListener();
    return result;
}

void CSlaveRxPDO::setCOBID(std::uint32_t cobId)
{
    CSlavePDO::setCOBID(cobId);
    moveListener();
}

void CSlaveRxPDO::moveListener()
{
    // COBID() has released the dictionary's mutex by the time setCanId() runs. Holding it there
    // could deadlock with processRxMsg(), which takes it while the bus holds its own.
    const unsigned int canId = canIdOf(COBID());
    if (canId != getCanId())
        setCanId(canId);
}

void CSlaveRxPDO::processRxMsg(const CCANMsg& frame)
{
    if (d->node == nullptr || frame.isRTR())
        return;
    CObjDicAccessGuard guard(dictionary());
    if ((d->cobId & COBID_INVALID) != 0 || d->node->getNmtState() != CNmtSlave::OPERATIONAL)
        return;
    // Entries past resolvedCount may still be null: with two resolved and a third just added, two
    // are used.
    const unsigned char count = std::min(d->count, d->resolvedCount);
    if (count == 0)
        return;
    unsigned int mappedBytes = 0;
    for (unsigned char i = 0; i < count; ++i)
        mappedBytes += d->entries[i]->dataSize();
    // A longer frame is accepted: with six bytes mapped, the last two of eight are ignored.
    if (frame.getDataLen() < mappedBytes) {
        PARLO_LOG(StackDiag::LEVEL_TRACE, "RPDO %u: frame of %u bytes shorter than its mapping of %u bytes",
                  static_cast<unsigned int>(d->number), static_cast<unsigned int>(frame.getDataLen()),
                  mappedBytes);
        return;
    }

    CObjDicWriteParam params[MAX_MAPPED_OBJECTS];
    std::uint8_t newData[MAX_MAPPED_OBJECTS][8] = {};
    const unsigned char* bytes = frame.readData().bytes;
    unsigned int position = 0;
    unsigned char written = 0;
    for (; written < count; ++written) {
        CLocalObjDicEntry* entry = d->entries[written];
        const unsigned int size = entry->dataSize();
        if (!PARLO_CHECK(position + size <= 8, "pPdoData < &rRxMsg.readData().bytes[8]"))
            break;
        CANopen::memcpySwap(newData[written], bytes + position, size, entry->endianHandling());
        CObjDicWriteParam& param = params[written];
        param.newData = newData[written];
        param.server = d->node;
        param.source = 1;
        param.pdoFlag = 1;
        // The old value lies in the param itself, so params has to live until the signals below.
        param.oldValuePtr = param.oldValue;
        entry->writeData(param);
        position += size;
    }
    // Signalled after the writes, so a listener finds the other values of the frame in place too;
    // written leaves out entries the check above stopped.
    for (unsigned char i = 0; i < written; ++i)
        d->entries[i]->signalDataChange(params[i].changed != 0, params[i].oldValuePtr);
}

} // namespace Zub
