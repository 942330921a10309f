/*
 * Holds the name server of analog input devices and the defaults for drivers without status or
 * calibration.
 */
#include "orlix/device/io/IAnalogInInterface.h"

namespace Orx {

CNameServer<IAnalogInInterface*> IAnalogInInterface::NameServer;

IAnalogInInterface::IAnalogInInterface() = default;

// Registers the pointer before the driver's own constructor has run, so nobody may call the device
// through it yet.
IAnalogInInterface::IAnalogInInterface(const std::string& name)
    : CNameServerRegistrator<IAnalogInInterface*>(NameServer, name, this)
{
}

IAnalogInInterface::IAnalogInInterface(const IAnalogInInterface& other) = default;
IAnalogInInterface& IAnalogInInterface::operator=(const IAnalogInInterface& other) = default;
IAnalogInInterface::~IAnalogInInterface() = default;

unsigned int IAnalogInInterface::readStatus(unsigned char)
{
    return 0;
}

void IAnalogInInterface::startCalibration(unsigned char) {}

} // namespace Orx
