/*
 * Passes a control value to a pump as a signed flow. Each write checks the pump pointer, asks for
 * the maximum flow, refuses a value that is not finite and clamps the rest.
 */
#include "orlix/driver/local/controller/controlloopoutput/PumpLoopOut.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Orx {

CPumpLoopOut::CPumpLoopOut(const boost::property_tree::ptree& properties)
    : CPumpLoopOut(lookupLoopObject(IPumpInterface::NameServer, properties, "Pump", "a pump"))
{
}

CPumpLoopOut::CPumpLoopOut(IPumpInterface* pump) : m_pump(pump) {}

CPumpLoopOut::~CPumpLoopOut() = default;

void CPumpLoopOut::writeOutputValue(double value)
{
    CControlLoopElementGuard guard(this);
    CNullPointerException::throwIfNull(m_pump, "Orx::CPumpLoopOut has no pump");
    // Asked before the value is checked, since the exception reports the permitted range too.
    const double maximum = m_pump->maximumFlow();
    // generateFlow with NaN would run the pump at an undefined speed.
    if (!std::isfinite(value))
        throwLoggedRange<COutOfRangeException>("Orx::COutOfRangeException", -maximum, value,
                                               maximum, "Flow of the pump output is not finite");
    // With a maximum of 10, 12 becomes 10, -15 becomes -10 and 3 stays. Infinity never gets here
    // to be clamped.
    m_pump->generateFlow(value >= maximum ? maximum : std::max(value, -maximum));
}

} // namespace Orx
