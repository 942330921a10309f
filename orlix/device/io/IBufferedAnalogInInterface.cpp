/*
 * Enters a named buffered device in two name servers, so it can be found as a plain analog input
 * too.
 */
#include "orlix/device/io/IBufferedAnalogInInterface.h"

namespace Orx {

CNameServer<IBufferedAnalogInInterface*> IBufferedAnalogInInterface::NameServer;

IBufferedAnalogInInterface::IBufferedAnalogInInterface() = default;

// NameServer means this class's own member here, which hides the one inherited from
// IAnalogInInterface.
IBufferedAnalogInInterface::IBufferedAnalogInInterface(const std::string& name)
    : IAnalogInInterface(name),
      CNameServerRegistrator<IBufferedAnalogInInterface*>(NameServer, name, this)
{
}

IBufferedAnalogInInterface::IBufferedAnalogInInterface(const IBufferedAnalogInInterface& other) =
    default;
IBufferedAnalogInInterface&
IBufferedAnalogInInterface::operator=(const IBufferedAnalogInInterface& other) = default;
IBufferedAnalogInInterface::~IBufferedAnalogInInterface() = default;

} // namespace Orx
