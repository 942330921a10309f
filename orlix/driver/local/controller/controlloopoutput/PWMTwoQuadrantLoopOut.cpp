/*
 * Adds a PWM-driven digital channel to the two-quadrant base. The constructor hands the base an
 * extended private part, attaches its lock and binds the channel. init() then switches on PWM
 * mode, which the magnitude writes rely on, as they set only the duty cycle.
 */
#include "orlix/driver/local/controller/controlloopoutput/PWMTwoQuadrantLoopOut.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/local/controller/common/BoundIoChannel_p.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"
#include "orlix/driver/local/controller/controlloopoutput/AbstractTwoQuadrantLoopOut_p.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMDutyCycle_p.h"

#include <string>

namespace Orx {

namespace {

class CPWMTwoQuadrantLoopOutPrivate : public CAbstractTwoQuadrantLoopOutPrivate
{
public:
    // The lock is attached once the output exists.
    CElementLock lock;
    // Takes a reference to the lock, so it must stay declared after it.
    CBoundIoChannel<CDigitalOutChannel, CElementLock> channel{lock, "Orx::CPWMTwoQuadrantLoopOut"};
};

CPWMTwoQuadrantLoopOutPrivate* pwmTwoQuadrant(CAbstractTwoQuadrantLoopOutPrivate* d)
{
    // Valid because the constructor gives the base exactly this private type.
    return static_cast<CPWMTwoQuadrantLoopOutPrivate*>(d);
}

} // namespace

CPWMTwoQuadrantLoopOut::CPWMTwoQuadrantLoopOut(const boost::property_tree::ptree& properties)
    : CAbstractTwoQuadrantLoopOut(new CPWMTwoQuadrantLoopOutPrivate, properties)
{
    CPWMTwoQuadrantLoopOutPrivate* d = pwmTwoQuadrant(d_func());
    // The base is complete here, so the output can serve as the lock's element; bind() then works
    // under that lock.
    d->lock.attach(*this);
    d->channel.bind(lookupLoopObject(CDigitalOutChannel::NameServer, properties, "Channel",
                                     "a digital output channel"));
}

CPWMTwoQuadrantLoopOut::~CPWMTwoQuadrantLoopOut() = default;

void CPWMTwoQuadrantLoopOut::init()
{
    CControlLoopElementGuard guard(this);
    pwmTwoQuadrant(d_func())->channel.use().setPWMMode(true);
}

void CPWMTwoQuadrantLoopOut::writeOuputChannel(double magnitude)
{
    // A magnitude of 75.8 is written as 75 percent.
    pwmTwoQuadrant(d_func())->channel.use().safeWritePWMDutyCycle(pwmDutyCycle(magnitude));
}

} // namespace Orx
