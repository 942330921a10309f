/*
 * Resets a remote node's EMCY COB-ID with three SDO transfers on 1014h: read the entry, write it
 * back with the not-valid bit set, then write the default identifier with that bit as it was
 * found. setNodeId has to run before restoreDefaultCOBID, because both node ids start at 0.
 */
#include "parlo/emcy/EmcyMsgConfig.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/CobId.h"
#include "parlo/common/StackDiag.h"
#include "zub/ErrorCodes.h"

namespace Zub {

class CEmcyMsgConfigPrivate
{
public:
    CEmcyMsgConfig* q;
    CCANopenBus* bus;
    unsigned char sdoNodeId = 0;
    // Kept apart from sdoNodeId, so the identifier can be derived from another id than the one the
    // SDO transfers address.
    unsigned char cobIdNodeId = 0;
    unsigned int value = 0;
};

namespace {
constexpr unsigned short OBJ_COBID_EMCY = 0x1014;
constexpr unsigned int COBID_EMCY_BASE = 0x80;
constexpr unsigned int NOT_VALID_BIT = 0x80000000u;
} // namespace

CEmcyMsgConfig::CEmcyMsgConfig(CCANopenBus* bus)
    : d(new CEmcyMsgConfigPrivate{this, bus})
{
}

CEmcyMsgConfig::~CEmcyMsgConfig() = default;

void CEmcyMsgConfig::setNodeId(unsigned char sdoNodeId, unsigned char cobIdNodeId)
{
    d->sdoNodeId = sdoNodeId;
    d->cobIdNodeId = cobIdNodeId;
}

int CEmcyMsgConfig::restoreDefaultCOBID()
{
    if (d->bus == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    CCANopenBus& bus = *d->bus;
    int result = bus.readObjDicEntry(d->sdoNodeId, bus.sdoTransferTimeout(SDO_TIMEOUT_PREOP), &d->value, 4,
                                     OBJ_COBID_EMCY, 0, true);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Taken from the value just read, before the bit is forced on, because the last write has to
    // put the same validity back.
    const bool wasInvalid = (d->value & NOT_VALID_BIT) != 0;
    const unsigned int invalid = d->value | NOT_VALID_BIT;
    // CiA 301: the COB-ID changes only while the EMCY is not valid.
    (void)bus.writeObjDicEntry(d->sdoNodeId, bus.sdoTransferTimeout(SDO_TIMEOUT_PREOP), &invalid, 4,
                               OBJ_COBID_EMCY, 0, true);
    CCobId cobId(wasInvalid ? invalid : (d->value & ~NOT_VALID_BIT));
    // The default is 80h plus the node id, so id 5 gives 85h.
    cobId.setCanId(COBID_EMCY_BASE + d->cobIdNodeId, false);
    d->value = cobId.getValue();
    result = bus.writeObjDicEntry(d->sdoNodeId, bus.sdoTransferTimeout(SDO_TIMEOUT_PREOP), &d->value, 4,
                                  OBJ_COBID_EMCY, 0, true);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return 0;
}

} // namespace Zub
