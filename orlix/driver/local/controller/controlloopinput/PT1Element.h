// A first-order lag (PT1) that is at once a loop input and a loop output:
// what is written into it comes out delayed with the time constant T. As
// input and output of the same loop it is a simulated first-order process.
//
// Every read is one lag step from the time of the last write: y moves by the
// fraction 1 - e^(-dt/T) of its distance to the written value u, dt being the
// time since that write. T = 0 is no lag (y = u). Time comes from a steady
// clock in nanoseconds; tests hand in their own time source.
#pragma once

#include "orlix/driver/local/controller/common/ILoopInOut.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>
#include <memory>

namespace Orx {

class CPT1ElementPrivate;

class ORLIX_LOCAL_EXPORT CPT1Element : public ILoopInOut
{
public:
    // Where the element reads the time.
    class ORLIX_LOCAL_EXPORT ITimeSource
    {
    public:
        virtual ~ITimeSource();
        // Nanoseconds of a clock that never goes back.
        virtual std::int64_t now_ns() const = 0;
    };

    // "TimeConstant_s" in seconds, optional: absent or not a number gives
    // 1 s; a negative or non-finite value throws CConfigurationException.
    explicit CPT1Element(const boost::property_tree::ptree& properties);
    // The same on another time source; null means the steady clock.
    CPT1Element(const boost::property_tree::ptree& properties,
                std::shared_ptr<const ITimeSource> timeSource);
    ~CPT1Element() override;

    // One lag step; the new output value.
    double readInputValue() override;
    // u = value; the lag counts from now.
    void writeOutputValue(double value) override;
    void init() override;

    double timeConstant_s() const;

private:
    std::unique_ptr<CPT1ElementPrivate> d;
};

} // namespace Orx
