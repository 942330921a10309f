// Private part of CLogicalDevice, shared by its two source files.
#pragma once

#include "parlo/device/LogicalDevice.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Zub {

class CLogicalDevicePrivate
{
public:
    CLogicalDevicePrivate(CRemoteDevice* device, unsigned char index);
    // Deletes the PDO lists with their PDOs.
    ~CLogicalDevicePrivate();

    const unsigned char index;
    // Set once, during set-up, before the node is on the bus.
    std::atomic<CRemoteDevice*> device;
    std::unique_ptr<CPdoList> rxPdos;
    std::unique_ptr<CPdoList> txPdos;
    // Drivers may set these while the node runs; "CAN Event" reads them.
    std::atomic<IEventListener*> eventListener{nullptr};
    std::atomic<unsigned int> eventFlags{0};
    std::mutex procDataChangedMutex;
    CLogicalDevice::ProcDataChangeCallback procDataChanged;
};

} // namespace Zub
