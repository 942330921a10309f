// Private part of CLogicalDevice, shared by its two source files.
#pragma once

#include "parlo/device/LogicalDevice.h"

#include <atomic>
#include <memory>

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
    // Set during set-up and read without a lock.
    IEventListener* eventListener = nullptr;
    CHasFlags<unsigned int> eventFlags;
    CLogicalDevice::ProcDataChangeCallback procDataChanged;
};

} // namespace Zub
