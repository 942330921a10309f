// Receiver of process-data changes of remote devices.
#pragma once

namespace Zub {

class CRemoteDevice;

class IDeviceEventListener
{
public:
    virtual void handleProcDataChange(CRemoteDevice* device, unsigned short index, unsigned char subIndex) = 0;

protected:
    ~IDeviceEventListener() = default;
};

} // namespace Zub
