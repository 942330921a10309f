/*
 * Adds an analog channel to the two-quadrant base. The constructor hands the base an extended
 * private part, which later calls get back through a cast, then attaches the lock and binds the
 * channel. The magnitude then passes through use() to the channel.
 */
#include "orlix/driver/local/controller/controlloopoutput/AnalogTwoQuadrantLoopOut.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/driver/local/controller/common/BoundIoChannel_p.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"
#include "orlix/driver/local/controller/controlloopoutput/AbstractTwoQuadrantLoopOut_p.h"

#include <string>

namespace Orx {

namespace {

class CAnalogTwoQuadrantLoopOutPrivate : public CAbstractTwoQuadrantLoopOutPrivate
{
public:
    // The lock is attached once the output exists.
    CElementLock lock;
    // Takes a reference to the lock, so it must stay declared after it: members are initialised in
    // declaration order.
    CBoundIoChannel<CAnalogOutChannel, CElementLock> channel{lock,
                                                             "Orx::CAnalogTwoQuadrantLoopOut"};
};

CAnalogTwoQuadrantLoopOutPrivate* analogTwoQuadrant(CAbstractTwoQuadrantLoopOutPrivate* d)
{
    // Valid because the constructor gives the base exactly this private type.
    return static_cast<CAnalogTwoQuadrantLoopOutPrivate*>(d);
}

} // namespace

CAnalogTwoQuadrantLoopOut::CAnalogTwoQuadrantLoopOut(const boost::property_tree::ptree& properties)
    : CAbstractTwoQuadrantLoopOut(new CAnalogTwoQuadrantLoopOutPrivate, properties)
{
    CAnalogTwoQuadrantLoopOutPrivate* d = analogTwoQuadrant(d_func());
    // Attached before bind(), which works under this lock.
    d->lock.attach(*this);
    d->channel.bind(lookupLoopObject(CAnalogOutChannel::NameServer, properties, "Channel",
                                     "an analog output channel"));
}

CAnalogTwoQuadrantLoopOut::~CAnalogTwoQuadrantLoopOut() = default;

void CAnalogTwoQuadrantLoopOut::writeOuputChannel(double magnitude)
{
    analogTwoQuadrant(d_func())->channel.use().safeWriteOutput(magnitude);
}

} // namespace Orx
