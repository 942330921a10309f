/*
 * Builds the device part under the name first, then enters the name among the multi-I/O devices.
 */
#include "orlix/device/io/IMultiIoInterface.h"

namespace Orx {

CNameServer<IMultiIoInterface*> IMultiIoInterface::NameServer;

IMultiIoInterface::IMultiIoInterface(const std::string& name)
    : IDeviceInterface(name), CNameServerRegistrator<IMultiIoInterface*>(NameServer, name, this)
{
}

IMultiIoInterface::~IMultiIoInterface() = default;

} // namespace Orx
