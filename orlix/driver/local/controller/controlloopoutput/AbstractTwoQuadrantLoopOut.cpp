/*
 * Splits a signed control value into a direction, written as a bit pattern to a digital output
 * device, and a magnitude, passed to the derived class. writeOutputValue does both under one
 * guard, and the private object remembers the pattern that last reached the device, so an
 * unchanged direction costs no write.
 */
#include "orlix/driver/local/controller/controlloopoutput/AbstractTwoQuadrantLoopOut.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"
#include "orlix/driver/local/controller/controlloopoutput/AbstractTwoQuadrantLoopOut_p.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace Orx {

CAbstractTwoQuadrantLoopOut::CAbstractTwoQuadrantLoopOut(
    CAbstractTwoQuadrantLoopOutPrivate* d, const boost::property_tree::ptree& properties)
    : d_ptr(d)
{
    d->device = lookupLoopObject(IDigitalOutInterface::NameServer, properties,
                                 "DigitalOut.<xmlattr>.Device", "a digital output device");
    d->negativePattern =
        intFromHexString(properties.get<std::string>("DigitalOut.<xmlattr>.Negative"));
    d->positivePattern =
        intFromHexString(properties.get<std::string>("DigitalOut.<xmlattr>.Positive"));
    // Patterns 0x1 and 0x2 give the mask 0x3, so each write names the bits of both directions and
    // not just those of the new one.
    d->mask = d->negativePattern | d->positivePattern;
}

CAbstractTwoQuadrantLoopOut::~CAbstractTwoQuadrantLoopOut() = default;

void CAbstractTwoQuadrantLoopOut::writeOutputValue(double value)
{
    CControlLoopElementGuard guard(this);
    // Direction goes first: if that write throws, the magnitude is not sent out with the old
    // direction.
    writeDigitalOut(value);
    writeOuputChannel(std::fabs(value));
}

unsigned int CAbstractTwoQuadrantLoopOut::intFromHexString(const std::string& text)
{
    std::istringstream stream(text);
    // The classic locale keeps the digit grouping of a global locale out of the parsing.
    stream.imbue(std::locale::classic());
    unsigned int value = 0;
    stream >> std::hex >> value;
    return value;
}

void CAbstractTwoQuadrantLoopOut::writeDigitalOut(double value)
{
    CAbstractTwoQuadrantLoopOutPrivate* d = d_func();
    const std::uint32_t pattern = value > 0.0 ? d->positivePattern : d->negativePattern;
    // An empty currentPattern equals no pattern, not even 0, which is why the first value gets
    // through.
    if (d->currentPattern == pattern)
        return;
    CNullPointerException::throwIfNull(d->device,
                                       "Two-quadrant loop output has no digital output device");
    d->device->writeOutputs(d->mask, pattern);
    // Only once it arrived: a failed write is repeated with the next value.
    d->currentPattern = pattern;
}

} // namespace Orx
