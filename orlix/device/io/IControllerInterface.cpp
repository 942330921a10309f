/*
 * Holds the name server of controller devices and settles which private part a named one owns.
 */
#include "orlix/device/io/IControllerInterface.h"

namespace Orx {

CNameServer<IControllerInterface*> IControllerInterface::NameServer;

IControllerInterfacePrivate::~IControllerInterfacePrivate() = default;

// Leaves d empty, so d_func returns null for a device built this way.
IControllerInterface::IControllerInterface() = default;

IControllerInterface::IControllerInterface(const std::string& name,
                                           IControllerInterfacePrivate* privatePart)
    : CNameServerRegistrator<IControllerInterface*>(NameServer, name, this),
      d(privatePart ? privatePart : new IControllerInterfacePrivate(this))
{
}

IControllerInterface::~IControllerInterface() = default;

} // namespace Orx
