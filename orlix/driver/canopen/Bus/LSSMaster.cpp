/*
 * Forwards each layer setting service to the stack's LSS master and sends its result through one
 * check, so callers see exceptions instead of codes. Answers come back through local variables
 * that are returned only when the check passes. The wrapped master is not owned and must outlive
 * this object.
 */
#include "orlix/driver/canopen/Bus/LSSMaster.h"

#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/device/IdentityObject.h"
#include "parlo/lss/LSSMaster.h"

namespace Orx {

namespace {
// Only negative codes throw; zero and positive results pass as success.
void check(int result)
{
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
}
} // namespace

CLSSMaster::CLSSMaster(Zub::CLSSMaster* master) : m_master(master)
{
}

CLSSMaster::~CLSSMaster() = default;

void CLSSMaster::activateBaudRate()
{
    check(m_master->activateBaudRate());
}

void CLSSMaster::configureBaudRate(Zub::eBaudRate rate)
{
    check(m_master->configureBaudRate(rate));
}

void CLSSMaster::configureNodeId(signed char nodeId)
{
    check(m_master->configureNodeId(nodeId));
}

bool CLSSMaster::identify(const Zub::CLSSAddressRange& range)
{
    // Two outcomes are kept apart: a failed exchange throws in check, while silence on the bus
    // leaves a good result and returns false.
    bool answered = false;
    check(m_master->identify(range, answered));
    return answered;
}

bool CLSSMaster::identifyNonConfigured()
{
    bool answered = false;
    check(m_master->identifyNonConfigured(answered));
    return answered;
}

Zub::CIdentityObject CLSSMaster::inquireLSSAddress()
{
    // Filled in by the stack; if the exchange fails, check throws and the half-filled object never
    // reaches the caller.
    Zub::CIdentityObject identity;
    check(m_master->inquireLSSAddress(identity));
    return identity;
}

unsigned char CLSSMaster::inquireNodeId()
{
    unsigned char nodeId = 0;
    check(m_master->inquireNodeId(nodeId));
    return nodeId;
}

void CLSSMaster::selectBaudRate(Zub::eBaudRate rate)
{
    check(m_master->selectBaudRate(rate));
}

void CLSSMaster::storeConfiguration()
{
    check(m_master->storeConfiguration());
}

void CLSSMaster::switchToStateConfiguration(const Zub::CIdentityObject& identity)
{
    check(m_master->switchToStateConfiguration(identity));
}

void CLSSMaster::switchToStateConfigurationGlobal()
{
    check(m_master->switchToStateConfigurationGlobal());
}

void CLSSMaster::switchToStateWaitingGlobal()
{
    check(m_master->switchToStateWaitingGlobal());
}

} // namespace Orx
