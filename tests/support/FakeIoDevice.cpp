#include "tests/support/FakeIoDevice.h"

namespace OrxTest {

CFakeIoDevice::CFakeIoDevice(const std::string& name, unsigned short channels)
    : Orx::IDeviceInterface(name), m_channels(channels)
{
}

CFakeIoDevice::~CFakeIoDevice() = default;

void CFakeIoDevice::lockDeviceAccess() const
{
    m_lock.lock();
    ++m_depth;
    m_owner = std::this_thread::get_id();
}

void CFakeIoDevice::unlockDeviceAccess() const
{
    if (--m_depth == 0)
        m_owner = std::thread::id();
    m_lock.unlock();
}

std::string CFakeIoDevice::getDevErrMsg(uint32_t error) const
{
    return "Fake device error " + std::to_string(error);
}

bool CFakeIoDevice::isLockedByThisThread() const
{
    return m_owner.load() == std::this_thread::get_id();
}

} // namespace OrxTest
