// Runs a pump at the control value as its flow, in the pump's flow unit,
// the sign giving the direction, limited to the pump's maximum flow (asked
// at every write). The pump is not owned.
#pragma once

#include "orlix/driver/local/controller/common/ILoopOut.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class IPumpInterface;

class ORLIX_LOCAL_EXPORT CPumpLoopOut : public ILoopOut
{
public:
    // "Pump": a name in IPumpInterface::NameServer (a CConfigurationException
    // otherwise, which says whether no object bears the name or one of
    // another kind).
    explicit CPumpLoopOut(const boost::property_tree::ptree& properties);
    // pump may be null: an unbound output, which refuses values with
    // CNullPointerException.
    explicit CPumpLoopOut(IPumpInterface* pump);
    ~CPumpLoopOut() override;

    // generateFlow with the value within [-maximumFlow, maximumFlow]. A value
    // that is not finite is refused with COutOfRangeException and the pump
    // is not called; the pump's own errors pass.
    void writeOutputValue(double value) override;

private:
    IPumpInterface* m_pump;
};

} // namespace Orx
