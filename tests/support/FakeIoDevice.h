// Small I/O devices for channel tests until the simulation lands.
//   CFakeLockingDevice  a device with a recursive access lock whose holder
//                       tests can ask about
//   CFakeIoDevice       such a device that is also its own I/O interface,
//                       with a channel count tests can change
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/IIoDeviceInterface.h"
#include "zub/Mutex.h"

#include <atomic>
#include <string>
#include <thread>

namespace OrxTest {

class CFakeLockingDevice : public Orx::IDeviceInterface
{
public:
    explicit CFakeLockingDevice(const std::string& name);
    ~CFakeLockingDevice() override;

    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    void connectToDevice() override {}
    uint32_t readLastDevErr() override { return 0; }
    std::string getDevErrMsg(uint32_t error) const override;
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }

    // True while the calling thread holds the access lock.
    bool isLockedByThisThread() const;

private:
    mutable Zub::CMutex m_lock;
    mutable std::atomic<std::thread::id> m_owner{};
    mutable int m_depth = 0; // changed only by the holder
};

class CFakeIoDevice : public CFakeLockingDevice, public Orx::IIoDeviceInterface
{
public:
    explicit CFakeIoDevice(const std::string& name, unsigned short channels = 4);
    ~CFakeIoDevice() override;

    unsigned short getNoOfChannels() const override { return m_channels.load(); }
    Orx::IDeviceInterface* device() override { return this; }

    void setNoOfChannels(unsigned short channels) { m_channels = channels; }

private:
    std::atomic<unsigned short> m_channels;
};

} // namespace OrxTest
