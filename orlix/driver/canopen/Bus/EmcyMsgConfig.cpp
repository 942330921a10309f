/*
 * Wraps the stack's emergency configuration object behind a private class, passing calls through
 * and turning a negative result into an exception.
 */
#include "orlix/driver/canopen/Bus/EmcyMsgConfig.h"

#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/emcy/EmcyMsgConfig.h"

namespace Orx {

class CEmcyMsgConfigPrivate
{
public:
    CEmcyMsgConfigPrivate(CEmcyMsgConfig* q, Zub::CCANopenBus* bus) : q(q), config(bus) {}
    CEmcyMsgConfig* q;
    Zub::CEmcyMsgConfig config;
};

CEmcyMsgConfig::CEmcyMsgConfig(Zub::CCANopenBus* bus) : d(new CEmcyMsgConfigPrivate(this, bus))
{
}

CEmcyMsgConfig::~CEmcyMsgConfig() = default;

void CEmcyMsgConfig::setNodeId(unsigned char sdoNodeId, unsigned char cobIdNodeId)
{
    d->config.setNodeId(sdoNodeId, cobIdNodeId);
}

void CEmcyMsgConfig::restoreDefaultCOBID()
{
    // Zero and positive results count as success; only a negative one is thrown, with the stack's
    // code kept in the exception.
    const int result = d->config.restoreDefaultCOBID();
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
}

} // namespace Orx
