/*
 * Holds the name server of analog output devices and the defaults for those without a switch:
 * writeOn(3, false) is dropped, and isOn(3) still answers true afterwards.
 */
#include "orlix/device/io/IAnalogOutInterface.h"

namespace Orx {

CNameServer<IAnalogOutInterface*> IAnalogOutInterface::NameServer;

IAnalogOutInterface::IAnalogOutInterface() = default;

IAnalogOutInterface::IAnalogOutInterface(const std::string& name)
    : CNameServerRegistrator<IAnalogOutInterface*>(NameServer, name, this)
{
}

IAnalogOutInterface::IAnalogOutInterface(const IAnalogOutInterface& other) = default;
IAnalogOutInterface& IAnalogOutInterface::operator=(const IAnalogOutInterface& other) = default;
IAnalogOutInterface::~IAnalogOutInterface() = default;

void IAnalogOutInterface::writeOn(unsigned int, bool) {}

bool IAnalogOutInterface::isOn(unsigned int)
{
    return true;
}

} // namespace Orx
