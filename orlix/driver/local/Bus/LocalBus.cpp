/*
 * Implements a bus that carries no data: its state is a name fixed at construction and a connected
 * flag. The one operation that reaches beyond the bus is shutdown, which walks the environment's
 * channel registry and stops the local controller channels in it. The factory creates buses under
 * the same type name that they report themselves.
 */
#include "orlix/driver/local/Bus/LocalBus.h"

#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/driver/local/LocalControllerChannel.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>

namespace Orx {

namespace {

const std::string& localBusTypeName()
{
    // Built on first use and alive until the process ends, so getBusTypeName can return a
    // reference to it.
    static const std::string name = "Orx::CLocalBus";
    return name;
}

} // namespace

class CLocalBusPrivate
{
public:
    explicit CLocalBusPrivate(std::string busName) : name(std::move(busName)) {}

    // Const, so getName can hand out a reference without a lock; it is valid as long as the bus
    // lives.
    const std::string name;
    // Written by the thread that connects the environment, read by any.
    std::atomic<bool> connected{false};
};

CLocalBus::CLocalBus(std::string name) : d(std::make_unique<CLocalBusPrivate>(std::move(name)))
{
    // Reads d->name because the parameter has already been moved from.
    LOG4CPLUS_TRACE(localLogger(), "Creating CLocalBus with name " << d->name);
}

CLocalBus::~CLocalBus() = default;

const std::string& CLocalBus::getName() const
{
    return d->name;
}

void CLocalBus::setProperties(const boost::property_tree::ptree& /*properties*/) {}

void CLocalBus::init()
{
    LOG4CPLUS_TRACE(localLogger(), "CLocalBus " << d->name << " init");
}

void CLocalBus::connect()
{
    d->connected = true;
    LOG4CPLUS_TRACE(localLogger(), "CLocalBus " << d->name << " connect");
}

void CLocalBus::disconnect()
{
    d->connected = false;
    LOG4CPLUS_TRACE(localLogger(), "CLocalBus " << d->name << " disconnect");
}

void CLocalBus::requestCommunicationStateChange(const CCommunicationStateRequest& request)
{
    // The request leaves the connected flag as it is; only connect and disconnect change that.
    LOG4CPLUS_TRACE(localLogger(), "CLocalBus " << d->name << " request comm. state " << request);
}

bool CLocalBus::isConnected() const
{
    return d->connected;
}

const std::string& CLocalBus::getBusTypeName() const
{
    return localBusTypeName();
}

void CLocalBus::shutdown()
{
    LOG4CPLUS_TRACE(localLogger(), "CLocalBus " << d->name << " shutdown");
    // The environment shuts its buses down before it releases its channels.
    // A loop still running then could write to an output channel while that
    // channel is being destroyed.
    for (const auto& channel : CEnvironment::getInstance()->ioChannelRegistry().getAllObjects()) {
        // The registry holds channels of other kinds too; the cast gives null for those and they
        // are skipped. Derived channels such as CBremaVivuR40Controller match as well.
        if (auto* local = dynamic_cast<CLocalControllerChannel*>(channel.get()))
            local->stop();
    }
}

CLocalBusFactory::~CLocalBusFactory()
{
    LOG4CPLUS_TRACE(ctorDtorLogger(), "DTOR CLocalBusFactory");
}

std::string CLocalBusFactory::getTypeName() const
{
    return localBusTypeName();
}

IBus* CLocalBusFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    // An entry without "BusName" throws the property tree's missing-path error before a bus is
    // created.
    return new CLocalBus(properties.get<std::string>("BusName"));
}

} // namespace Orx
