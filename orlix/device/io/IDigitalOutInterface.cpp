/*
 * Provides the name server in which named digital output devices register.
 */
#include "orlix/device/io/IDigitalOutInterface.h"

namespace Orx {

CNameServer<IDigitalOutInterface*> IDigitalOutInterface::NameServer;

IDigitalOutInterface::IDigitalOutInterface() = default;

IDigitalOutInterface::IDigitalOutInterface(const std::string& name)
    : CNameServerRegistrator<IDigitalOutInterface*>(NameServer, name, this)
{
}

// Copies base by base; the registrator base decides what becomes of the name, as none is given
// here.
IDigitalOutInterface::IDigitalOutInterface(const IDigitalOutInterface& other) = default;
IDigitalOutInterface& IDigitalOutInterface::operator=(const IDigitalOutInterface& other) = default;
IDigitalOutInterface::~IDigitalOutInterface() = default;

} // namespace Orx
