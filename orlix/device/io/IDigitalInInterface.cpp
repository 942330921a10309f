/*
 * Provides the name server in which named digital input devices register.
 */
#include "orlix/device/io/IDigitalInInterface.h"

namespace Orx {

CNameServer<IDigitalInInterface*> IDigitalInInterface::NameServer;

IDigitalInInterface::IDigitalInInterface() = default;

IDigitalInInterface::IDigitalInInterface(const std::string& name)
    : CNameServerRegistrator<IDigitalInInterface*>(NameServer, name, this)
{
}

// No name is passed on here, so the registration of a copy is left to CNameServerRegistrator's
// copy constructor.
IDigitalInInterface::IDigitalInInterface(const IDigitalInInterface& other) = default;
IDigitalInInterface& IDigitalInInterface::operator=(const IDigitalInInterface& other) = default;
IDigitalInInterface::~IDigitalInInterface() = default;

} // namespace Orx
