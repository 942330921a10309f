/*
 * Specialises the general drive axis for a controller that is moved through its velocity mode. A
 * velocity is checked against the axis limit in axis units, converted, checked against the 16-bit
 * range in device units, and then sent. The position limits combine the configured values in the
 * private part with those the drive object reports. The factory finds the drive through the bus
 * lookup, builds the axis and registers it with that bus.
 */
#include "orlix/driver/canopen/Axis/SmcAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402_p.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "parlo/driver/ds402/SmcDrive.h"
#include "parlo/profiles/ds402/VelocityMode.h"

#include <algorithm>
#include <limits>

namespace Orx {

namespace {

const char* const kVelocityModeMissing = "Velocity mode not available yet or not initialized.";

class CSmcAxisPrivate : public CAxisCANopenDS402Private
{
public:
    using CAxisCANopenDS402Private::CAxisCANopenDS402Private;
};

} // namespace

CSmcAxis::CSmcAxis(Zub::Nanotec::CSmcDrive* drive, const std::string& name)
    : CAxisCANopenDS402(drive, name, new CSmcAxisPrivate(this))
{
}

CSmcAxis::~CSmcAxis() = default;

Zub::Nanotec::CSmcDrive* CSmcAxis::smcDrive() const
{
    // The cast is unchecked; it holds because the constructor accepts only this drive type.
    return static_cast<Zub::Nanotec::CSmcDrive*>(ds402CANopenDrive());
}

void CSmcAxis::moveWithVelocity(double velocity)
{
    // Held until the end, so the limit, the conversion and the write belong to one uninterrupted
    // access.
    CDeviceAcessGuard guard(this);
    const double limit = maxVelocity();
    throwIfVelocityOutOfRange(velocity, -limit, limit);
    Zub::DS402::CVelocityMode* mode = smcDrive()->velocityMode();
    DriveValues::requireMode(mode, kVelocityModeMissing);
    // Cut to 16 bits, a larger velocity would turn round.
    const double device = toDeviceVelocity(velocity);
    // The range is tested on the double, because converting an out-of-range double to an integer
    // is undefined. The negated test also refuses not-a-number.
    constexpr double low = std::numeric_limits<std::int16_t>::min();
    constexpr double high = std::numeric_limits<std::int16_t>::max();
    if (!(device >= low && device <= high))
        throwLoggedRange<COutOfRangeException>("COutOfRangeException", low, device, high,
                                               "Cannot move " + getName() +
                                                   ": the velocity exceeds the drive's 16-bit target velocity.");
    // The cast drops the fraction towards zero: 1499.9 is sent as 1499 and -1499.9 as -1499.
    DriveValues::check(mode->moveWithVelocity(static_cast<short>(device)));
}

double CSmcAxis::maxPosition()
{
    const std::int32_t stored = d_func()->maxPosition;
    // Compared in device units before the conversion: 100000 stored and 80000 in the drive give
    // 80000.
    return toSiPosition(std::min<std::int32_t>(stored, smcDrive()->softwarePositionLimitMax()));
}

double CSmcAxis::minPosition()
{
    const std::int32_t stored = d_func()->minPosition;
    // For the lower end the larger value is the tighter one: -50000 stored and -40000 in the drive
    // give -40000.
    return toSiPosition(std::max<std::int32_t>(stored, smcDrive()->softwarePositionLimitMin()));
}

CSmcAxisFactory::CSmcAxisFactory() = default;
CSmcAxisFactory::~CSmcAxisFactory() = default;

std::string CSmcAxisFactory::getTypeName() const
{
    return "Orx::CSmcAxis";
}

IDeviceInterface* CSmcAxisFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, "Zub::Nanotec::CSmcDrive");
    auto* drive = lookup.typedLogicalDevice<Zub::Nanotec::CSmcDrive>(CDriverNodeLookup::NODE_PER_DRIVER);
    auto axis = std::make_unique<CSmcAxis>(drive, name);
    // The unique pointer still owns the axis here, so it is deleted if registration throws;
    // release then hands it to the caller.
    lookup.bus()->addDevice(axis.get());
    return axis.release();
}

} // namespace Orx
