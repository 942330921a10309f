/*
 * Tracks which thread holds a device's recursive access lock, using a nesting depth and an owner
 * id set after locking and cleared before the last unlock.
 */
#include "tests/support/FakeIoDevice.h"

namespace OrxTest {

CFakeLockingDevice::CFakeLockingDevice(const std::string& name) : Orx::IDeviceInterface(name) {}

CFakeLockingDevice::~CFakeLockingDevice() = default;

void CFakeLockingDevice::lockDeviceAccess() const
{
    m_lock.lock();
    ++m_depth;
    m_owner = std::this_thread::get_id();
}

void CFakeLockingDevice::unlockDeviceAccess() const
{
    // This must come before the unlock, or the clearing could erase the next holder's id. Depth 2
    // drops to 1 and keeps the owner.
    if (--m_depth == 0)
        m_owner = std::thread::id();
    m_lock.unlock();
}

std::string CFakeLockingDevice::getDevErrMsg(uint32_t error) const
{
    return "Fake device error " + std::to_string(error);
}

bool CFakeLockingDevice::isLockedByThisThread() const
{
    return m_owner.load() == std::this_thread::get_id();
}

CFakeIoDevice::CFakeIoDevice(const std::string& name, unsigned short channels)
    : CFakeLockingDevice(name), m_channels(channels)
{
}

CFakeIoDevice::~CFakeIoDevice() = default;

} // namespace OrxTest
