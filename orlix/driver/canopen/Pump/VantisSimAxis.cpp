/*
 * Simulates a pump axis either with ordinary simulation settings or with one fixed set of limits
 * and unit factors. setProperties chooses between the two after the base class has read its own
 * keys. The valve flag lives in a private data object that the base class holds, and
 * isValveInstalled reads it from there.
 */
#include "orlix/driver/canopen/Pump/VantisSimAxis.h"

#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/driver/sim/Axis/SimAxis_p.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstdint>

namespace Orx {

namespace {

// What a real classic axis reads from a layout-1 word with gear 14.0625 and
// spindle 1.0 on a 512-pulse encoder with notations -3 and 0.
const double kRevolutionsPerMeter = 1000.0;
const std::uint32_t kMaxVelocity = 5340000;
const std::int32_t kMinPosition = -2013234;
const std::int32_t kMaxPosition = 0;
const double kPositionUnitsPerRevolution = 28800.0;
const double kVelocityUnitsPerRpm = 14062.5;
const double kAccelerationUnitsPerRevPerSquareSecond = 843.75;

} // namespace

// Handed to the CSimAxis constructor, so the static_casts of d_func() in this file rely on that
// object being of this type.
class CVantisSimAxisPrivate : public CSimAxisPrivate
{
public:
    explicit CVantisSimAxisPrivate(CSimAxis* q) : CSimAxisPrivate(q) {}
    // Kept for clients; nothing in the axis reads it.
    std::atomic<bool> valveInstalled{false};
};

CVantisSimAxis::CVantisSimAxis(const std::string& name)
    : CSimAxis(name, new CVantisSimAxisPrivate(this))
{
}

CVantisSimAxis::~CVantisSimAxis()
{
    stopTimers();
}

void CVantisSimAxis::setProperties(const boost::property_tree::ptree& properties)
{
    CSimAxis::setProperties(properties);
    auto* d = static_cast<CVantisSimAxisPrivate*>(d_func());
    // An absent key counts as false.
    if (!properties.get<bool>("ReadAxisConfigFromDevice", false))
    {
        d->valveInstalled = properties.get<bool>("ValveInstalled", false);
        return;
    }
    // The base class has finished by now, so these values replace limits it may have set;
    // "ValveInstalled" is not read on this path.
    Zub::CGuard guard(*d->m_Mutex);
    d->revolutionsPerMeter = kRevolutionsPerMeter;
    d->polarity = 1;
    d->positionOffset = 0;
    d->maxVelocity = kMaxVelocity;
    d->minPosition = kMinPosition;
    d->maxPosition = kMaxPosition;
    d->valveInstalled = true;
    CAxisSiUnits* units = siUnits();
    units->setDevPosUnitsPerRevolution(kPositionUnitsPerRevolution);
    units->setDevVelocityUnitsPerRPM(kVelocityUnitsPerRpm);
    units->setDevAccelUnitsPerRevPerSquareSecond(kAccelerationUnitsPerRevPerSquareSecond);
}

bool CVantisSimAxis::isValveInstalled() const
{
    return static_cast<const CVantisSimAxisPrivate*>(d_func())->valveInstalled;
}

CVantisSimAxisFactory::~CVantisSimAxisFactory()
{
    LOG4CPLUS_TRACE(ctorDtorLogger(), "DTOR CSimAxisFactory");
}

std::string CVantisSimAxisFactory::getTypeName() const
{
    return "Vantis::CVantisSimAxis";
}

IDeviceInterface* CVantisSimAxisFactory::createSimDevice(const std::string& name) const
{
    return static_cast<IDeviceInterface*>(new CVantisSimAxis(name));
}

} // namespace Orx
