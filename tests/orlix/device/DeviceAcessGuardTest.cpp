/*
 * Checks that a guard takes an interlock's lock when it is built and gives it back when it goes
 * out of scope, also when nested or left by an exception. A counting interlock makes the number of
 * held levels visible, and a second thread shows whether the lock really excludes others. The
 * remaining tests cover a null interlock and the single-threaded interlock, which lets other
 * threads through.
 */
#include "orlix/device/DeviceAcessGuard.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/SingleThreadedDeviceAccessInterlock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "zub/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// A recursive interlock that counts the levels its holder took.
class CCountingInterlock : public Orx::IDeviceAccessInterlock
{
public:
    void lockDeviceAccess() const override
    {
        m_mutex.lock();
        // Raised after locking and lowered before unlocking, so the count changes only while the
        // mutex is held.
        ++m_depth;
    }
    void unlockDeviceAccess() const override
    {
        --m_depth;
        m_mutex.unlock();
    }
    int depth() const { return m_depth; }

private:
    mutable Zub::CMutex m_mutex;
    // Atomic because depth() reads it without taking the mutex; mutable because the lock methods
    // are const.
    mutable std::atomic<int> m_depth{0};
};

TEST(DeviceAcessGuardTest, NestedGuardsOnOneThreadUnlockInReverseOrder)
{
    CCountingInterlock device;
    {
        Orx::CDeviceAcessGuard outer(&device);
        {
            Orx::CDeviceAcessGuard inner(&device);
            EXPECT_EQ(device.depth(), 2);
        }
        EXPECT_EQ(device.depth(), 1);
    }
    EXPECT_EQ(device.depth(), 0);
}

TEST(DeviceAcessGuardTest, SecondThreadWaitsUntilEveryLevelIsReleased)
{
    CCountingInterlock device;
    std::atomic<bool> otherHasLock{false};
    // Declared outside the guarded scope so that it can be joined after `outer` is gone. Joining
    // while `outer` is alive would deadlock, as the thread waits for that lock.
    std::thread other;
    {
        Orx::CDeviceAcessGuard outer(&device);
        {
            Orx::CDeviceAcessGuard inner(&device);
            other = std::thread([&] {
                Orx::CDeviceAcessGuard guard(&device);
                otherHasLock = true;
            });
        }
        // The inner level is gone, the outer one still blocks the other thread.
        EXPECT_FALSE(OrxTest::waitFor([&] { return otherHasLock.load(); },
                                      std::chrono::milliseconds(100)));
    }
    EXPECT_TRUE(OrxTest::waitFor([&] { return otherHasLock.load(); }));
    other.join();
}

TEST(DeviceAcessGuardTest, ExceptionInsideGuardedOperationUnlocks)
{
    CCountingInterlock device;
    EXPECT_THROW(
        {
            Orx::CDeviceAcessGuard guard(&device);
            throw std::runtime_error("device failed");
        },
        std::runtime_error);
    EXPECT_EQ(device.depth(), 0);
}

TEST(DeviceAcessGuardTest, NullInterlockIsRefused)
{
    // Has to exist before the guard is constructed, since it counts the log line written for the
    // exception.
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    EXPECT_THROW(Orx::CDeviceAcessGuard guard(nullptr), Orx::CNullPointerException);
    EXPECT_EQ(exceptions.countContaining("Exception CNullPointerException thrown: "), 1);
}

TEST(DeviceAcessGuardTest, SingleThreadedInterlockBlocksNoOtherThread)
{
    Orx::CSingleThreadedDeviceAccessInterlock interlock;
    Orx::CDeviceAcessGuard outer(&interlock);
    Orx::CDeviceAcessGuard nested(&interlock);
    std::atomic<bool> otherHasLock{false};
    std::thread other([&] {
        Orx::CDeviceAcessGuard guard(&interlock);
        otherHasLock = true;
    });
    // Joined while `outer` and `nested` are still alive. If the interlock held back other threads,
    // this call would not return.
    other.join();
    EXPECT_TRUE(otherHasLock);
}

} // namespace
