// Common ground of the axis-system tests: fake axes configured from a few
// keys, the configuration entries of the systems, and a wait for a timer
// alarm that blocks on a device lock the test holds.
#pragma once

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/WaitFor.h"
#include "zub/AlarmTimer.h"

#include <functional>
#include <memory>
#include <string>

namespace AxisSystemTest {

// A fake axis with homing: 1000 device counts a revolution, 1 mm a
// revolution (or unitsPerRevolution), 1000 velocity units per rpm, limits in
// device counts.
inline std::unique_ptr<OrxTest::CFakeAxis> makeAxis(const std::string& name, const std::string& extraXml = "",
                                                    int maxPosition = 1000000, int minPosition = -1000000,
                                                    int unitsPerRevolution = 1000)
{
    auto axis = std::make_unique<OrxTest::CFakeAxis>(name, true);
    const std::string xml = "<Axis><PositionUnitsPerRevolution>" + std::to_string(unitsPerRevolution) +
                            "</PositionUnitsPerRevolution>"
                            "<VelocityUnitsPerRPM>1000</VelocityUnitsPerRPM>"
                            "<MaxVelocity>600000</MaxVelocity>"
                            "<MaxPosition>" + std::to_string(maxPosition) + "</MaxPosition>"
                            "<MinPosition>" + std::to_string(minPosition) + "</MinPosition>" +
                            extraXml + "</Axis>";
    axis->setProperties(OrxTest::parseXml(xml).get_child("Axis"));
    return axis;
}

// The entry of a device from its XML body, e.g. "<AxisList>...</AxisList>".
inline boost::property_tree::ptree entry(const std::string& body)
{
    return OrxTest::parseXml("<Device>" + body + "</Device>").get_child("Device");
}

// The code of the CDeviceAccessException that call throws, 0 when none.
inline int errorCodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Orx::CDeviceAccessException& e) {
        return e.getErrorCode();
    }
    return 0;
}

// True once an alarm handler holds the process-wide alarm lock, as a tick
// does while it waits for a device lock the test holds.
inline bool alarmHandlerRunning()
{
    if (Zub::CAlarmTimer::alarmLock().try_lock()) {
        Zub::CAlarmTimer::alarmLock().unlock();
        return false;
    }
    return true;
}

inline bool waitForAlarmHandler()
{
    return OrxTest::waitFor([] { return alarmHandlerRunning(); }, std::chrono::milliseconds(10000));
}

inline bool waitForNoAlarmHandler()
{
    return OrxTest::waitFor([] { return !alarmHandlerRunning(); }, std::chrono::milliseconds(10000));
}

} // namespace AxisSystemTest
