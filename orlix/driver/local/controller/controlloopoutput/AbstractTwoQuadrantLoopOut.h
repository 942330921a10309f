// Base of the outputs for an actuator that takes the direction and the
// magnitude of the control value separately: the sign selects one of two bit
// patterns on a digital output device (positive for values above 0, negative
// for 0, negative values and NaN), written only when it changes; the
// magnitude goes to the channel of the derived output.
#pragma once

#include "orlix/driver/local/controller/common/ILoopOut.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>
#include <string>

namespace Orx {

class CAbstractTwoQuadrantLoopOutPrivate;

class ORLIX_LOCAL_EXPORT CAbstractTwoQuadrantLoopOut : public ILoopOut
{
public:
    // Under the output's lock: writeDigitalOut, then writeOuputChannel with
    // the magnitude of value.
    void writeOutputValue(double value) override;
    ~CAbstractTwoQuadrantLoopOut() override;

protected:
    // The magnitude to the derived output's channel, under the output's lock.
    virtual void writeOuputChannel(double magnitude) = 0;

    // Takes ownership of d and reads "DigitalOut.<xmlattr>.Device" (a name in
    // IDigitalOutInterface::NameServer; a CConfigurationException otherwise,
    // which says whether no object bears the name or one of another kind),
    // ".Negative" and ".Positive" (hex patterns). The mask is the OR of the
    // two patterns.
    CAbstractTwoQuadrantLoopOut(CAbstractTwoQuadrantLoopOutPrivate* d,
                                const boost::property_tree::ptree& properties);

    // Base 16 by stream extraction: leading blanks and a "0x" are skipped,
    // reading stops at the first non-digit; no digit at all gives 0.
    static unsigned int intFromHexString(const std::string& text);
    // The direction pattern alone, written when it differs from the last
    // pattern that reached the device (the first value always writes).
    void writeDigitalOut(double value);

    CAbstractTwoQuadrantLoopOutPrivate* d_func() { return d_ptr.get(); }

private:
    std::unique_ptr<CAbstractTwoQuadrantLoopOutPrivate> d_ptr;
};

} // namespace Orx
