/*
 * Keeps one flag, set by connect and cleared by disconnect, and turns it into an exception for
 * devices that want to work. checkConnected takes a device's bus pointer, null included, and
 * passes a real bus on to writeData, so both failures leave as CDeviceAccessException. The pointer
 * can come from of, which looks it up from a device. The remaining methods log, return a name or
 * the flag, or do nothing.
 */
#include "orlix/driver/sim/Bus/SimBus.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/sim/SimLoggers_p.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

const std::string CSimBus::TypeName = "Orx::CSimBus";

CSimBus::CSimBus(std::string name) : m_Name(std::move(name))
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "Creating CSimBus with name " << m_Name);
}

CSimBus::~CSimBus() = default;

const std::string& CSimBus::getName() const
{
    return m_Name;
}

void CSimBus::setProperties(const boost::property_tree::ptree& /*properties*/) {}

void CSimBus::init()
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimBus " << m_Name << " init");
}

void CSimBus::connect()
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimBus " << m_Name << " connect");
    m_Connected = true;
}

void CSimBus::disconnect()
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimBus " << m_Name << " disconnect");
    m_Connected = false;
}

void CSimBus::requestCommunicationStateChange(const CCommunicationStateRequest& request)
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimBus " << m_Name << " request comm. state " << request);
}

bool CSimBus::isConnected() const
{
    return m_Connected;
}

const std::string& CSimBus::getBusTypeName() const
{
    return TypeName;
}

// Leaves the connected flag as it is; only disconnect clears it.
void CSimBus::shutdown()
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimBus " << m_Name << " shutdown");
}

void CSimBus::writeData() const
{
    // A snapshot: a disconnect right after this test goes unnoticed until the next call.
    if (isConnected())
        return;
    throwLogged<CDeviceAccessException>("CDeviceAccessException",
                                        "Data link layer error - bus " + m_Name + " not connected");
}

void CSimBus::checkConnected(const CSimBus* bus, const std::string& deviceName)
{
    if (bus != nullptr) {
        // Throws when the bus is down, so the return below means connected.
        bus->writeData();
        return;
    }
    throwLogged<CDeviceAccessException>(
        "CDeviceAccessException",
        "Data link layer error - device " + deviceName + " is on no simulated bus");
}

CSimBus* CSimBus::of(const IDeviceInterface* device)
{
    if (device == nullptr)
        return nullptr;
    // A null bus stays null through the cast. The result is a bare pointer and does not keep the
    // bus alive.
    return dynamic_cast<CSimBus*>(device->getBus().get());
}

} // namespace Orx
