/*
 * Builds the axis's four I/O objects by handing each simulated I/O base a name and the axis as its
 * device. The name is read from the axis during construction, so the axis's device base must
 * already exist by then.
 */
#include "orlix/driver/sim/Axis/SimAxisIo.h"

#include "orlix/driver/sim/Axis/SimAxis.h"

namespace Orx {

namespace {

// The axis has several interface bases; this picks the one the I/O bases take.
IDeviceInterface* deviceOf(CSimAxis* axis)
{
    return static_cast<IDeviceInterface*>(axis);
}

std::string nameOf(CSimAxis* axis, const char* suffix)
{
    return deviceOf(axis)->getName() + suffix;
}

} // namespace

CSimAxisDigitalIn::CSimAxisDigitalIn(CSimAxis* axis)
    : CSimDigitalIn(nameOf(axis, "DigitalIn"), deviceOf(axis))
{
}

CSimAxisDigitalIn::~CSimAxisDigitalIn() = default;

CSimAxisDigitalOut::CSimAxisDigitalOut(CSimAxis* axis)
    : CSimDigitalOut(nameOf(axis, "DigitalOut"), deviceOf(axis))
{
}

CSimAxisDigitalOut::~CSimAxisDigitalOut() = default;

CSimAxisAnalogIn::CSimAxisAnalogIn(CSimAxis* axis)
    : CSimAnalogIn(nameOf(axis, "AnalogIn"), deviceOf(axis))
{
}

CSimAxisAnalogIn::~CSimAxisAnalogIn() = default;

CSimAxisAnalogOut::CSimAxisAnalogOut(CSimAxis* axis)
    : CSimAnalogOut(nameOf(axis, "AnalogOut"), deviceOf(axis))
{
}

CSimAxisAnalogOut::~CSimAxisAnalogOut() = default;

} // namespace Orx
