/*
 * Stands in for a real axis system by passing position and stop calls on to fake axes and keeping
 * the homing state itself. A homing runs from findHome, which sets it pending, to either
 * completeHoming, which zeroes the axes and marks it attained, or stopMovement, which drops it.
 * One mutex guards the homing flags, the recorded speed factors and the read-failure switch, so a
 * test may steer them while another thread uses the system. The device access lock is a separate
 * mutex.
 */
#include "tests/support/TestAxisSystem.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"

#include <stdexcept>

namespace OrxTest {

namespace {

const char* const kAxisSuffixes[] = {"_X", "_Y", "_Z"};
constexpr int kPositionReadFailure = 5;

// One revolution is a millimetre of 1000 counts; velocities in units per rpm.
boost::property_tree::ptree axisProperties()
{
    boost::property_tree::ptree entry;
    entry.put("PositionUnitsPerRevolution", 1000);
    entry.put("VelocityUnitsPerRPM", 1000);
    entry.put("RevolutionsPerMeter", 1000);
    // Limits are stored in device counts: -100 mm * 1000 gives -100000. The velocity limit works
    // out as 100 mm/s * 60 * 1000 = 6000000.
    entry.put("MinPosition", static_cast<int>(CTestAxisSystem::kMinPosition * 1000));
    entry.put("MaxPosition", static_cast<int>(CTestAxisSystem::kMaxPosition * 1000));
    // mm/s to rpm (60 per rps) to device units (1000 per rpm).
    entry.put("MaxVelocity", static_cast<int>(CTestAxisSystem::kMaxVelocity * 60 * 1000));
    return entry;
}

} // namespace

CTestAxisSystem::CTestAxisSystem(const std::string& name, int axes, CFakeAxis::eMotion motion)
    : Orx::IDeviceInterface(name), Orx::IAxisSystem(name)
{
    // Checked before the loop because kAxisSuffixes has three entries and a fourth axis would read
    // past its end.
    if (axes < 1 || axes > 3)
        throw std::invalid_argument("a test axis system has one to three axes");
    for (int i = 0; i < axes; ++i) {
        auto axis = std::make_unique<CFakeAxis>(name + kAxisSuffixes[i], true);
        axis->setProperties(axisProperties());
        axis->setMotion(motion);
        m_axes.push_back(std::move(axis));
    }
}

CTestAxisSystem::~CTestAxisSystem() = default;

int CTestAxisSystem::axisNumber() const
{
    return static_cast<int>(m_axes.size());
}

Orx::IAxisInterface* CTestAxisSystem::axisAt(int index) const
{
    // A negative index turns into a huge unsigned value, so at() throws std::out_of_range for it
    // just as for one past the last axis.
    return m_axes.at(static_cast<std::size_t>(index)).get();
}

CFakeAxis* CTestAxisSystem::fake(int index) const
{
    return m_axes.at(static_cast<std::size_t>(index)).get();
}

void CTestAxisSystem::findHome()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_homingPending = true;
    // A new homing withdraws an earlier success at once, so isHomingAttained stays false until
    // this one is completed.
    m_homingAttained = false;
    ++m_findHomeCount;
}

bool CTestAxisSystem::isHomingAttained() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_homingAttained;
}

void CTestAxisSystem::completeHoming()
{
    {
        // Without a pending homing the call returns here and leaves the counters alone.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_homingPending)
            return;
    }
    for (const auto& axis : m_axes)
        axis->setRawCounter(0);
    // Attained is set after the counters are zeroed, so a thread that sees it does not find an
    // axis still waiting for its reset.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_homingPending = false;
    m_homingAttained = true;
}

bool CTestAxisSystem::isHomingPending() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_homingPending;
}

int CTestAxisSystem::findHomeCount() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_findHomeCount;
}

void CTestAxisSystem::stopMovement()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_homingPending = false;
    }
    for (const auto& axis : m_axes)
        axis->stopMove();
}

void CTestAxisSystem::moveToPositionXY(const Orx::CPoint& position, double velocityFactor)
{
    {
        // The lock ends before the base class moves the axes: std::mutex is not recursive, and a
        // call from there back into a locking method would deadlock.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_speedFactors.push_back(velocityFactor);
    }
    Orx::IAxisSystem::moveToPositionXY(position, velocityFactor);
}

Orx::CPoint CTestAxisSystem::actualPositionXY()
{
    {
        // A requested failure is thrown before an axis is read. Otherwise two axes are needed, as
        // axisAt(1) throws on a system with one.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_failPositionReads)
            throw Orx::CDeviceAccessException(kPositionReadFailure);
    }
    return Orx::CPoint(axisAt(0)->actualPosition(), axisAt(1)->actualPosition());
}

std::vector<double> CTestAxisSystem::speedFactors() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_speedFactors;
}

void CTestAxisSystem::setFailPositionReads(bool fail)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_failPositionReads = fail;
}

void CTestAxisSystem::lockDeviceAccess() const
{
    // The mutex is recursive, so one thread may nest its locks, provided it unlocks as many times
    // as it locked.
    m_accessLock.lock();
}

void CTestAxisSystem::unlockDeviceAccess() const
{
    m_accessLock.unlock();
}

} // namespace OrxTest
