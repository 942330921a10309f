// A small axis system for tests of what is built on IAxisSystem: a device
// (its device part first, as in every axis system, so the IAxisSystem part
// lies at another address) over one to three fake axes with homing. Its
// homing starts on findHome and ends only when the test completes it; it
// records the speed factors its XY moves receive, and its position read can
// be made to fail.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/axis/IAxisSystem.h"
#include "tests/support/FakeAxis.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OrxTest {

class CTestAxisSystem : public Orx::IDeviceInterface, public Orx::IAxisSystem
{
public:
    // Axis limits in millimetres and mm/s (1000 device counts a millimetre).
    static constexpr double kMaxVelocity = 100.0;
    static constexpr double kMinPosition = -100.0;
    static constexpr double kMaxPosition = 100.0;

    // The axes are named <name>_X, <name>_Y and <name>_Z; motion as the fake
    // axis has it (INSTANT or CLOCKED along the steady clock).
    CTestAxisSystem(const std::string& name, int axes,
                    CFakeAxis::eMotion motion = CFakeAxis::INSTANT);
    ~CTestAxisSystem() override;

    // Axis system.
    int axisNumber() const override;
    Orx::IAxisInterface* axisAt(int index) const override;
    void findHome() override;
    bool isHomingAttained() const override;
    // Ends a pending homing (not attained) and stops every axis.
    void stopMovement() override;
    // Records the factor, then moves by the rule all systems share.
    void moveToPositionXY(const Orx::CPoint& position, double velocityFactor) override;
    // The positions of axes 0 and 1.
    Orx::CPoint actualPositionXY() override;

    // Device.
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    void connectToDevice() override {}
    std::uint32_t readLastDevErr() override { return 0; }
    std::string getDevErrMsg(std::uint32_t) const override { return std::string(); }
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }

    // Test controls.
    CFakeAxis* fake(int index) const;
    // A pending homing ends attained, every axis standing at 0.
    void completeHoming();
    bool isHomingPending() const;
    int findHomeCount() const;
    // The factor of every XY move, in order.
    std::vector<double> speedFactors() const;
    // While set, actualPositionXY throws CDeviceAccessException 5.
    void setFailPositionReads(bool fail);

private:
    mutable std::recursive_mutex m_accessLock;
    mutable std::mutex m_stateMutex;
    std::vector<std::unique_ptr<CFakeAxis>> m_axes;
    bool m_homingPending = false;
    bool m_homingAttained = false;
    int m_findHomeCount = 0;
    bool m_failPositionReads = false;
    std::vector<double> m_speedFactors;
};

} // namespace OrxTest
