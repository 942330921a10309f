/*
 * Simulates a first-order lag: writeOutputValue stores the target and the time, and readInputValue
 * moves the output towards that target by a share that depends on the time since the write. The
 * output changes on reads only, so the result depends on when and how often the element is read.
 * Both methods take the element guard, because target, output and write time belong together.
 */
#include "orlix/driver/local/controller/controlloopinput/PT1Element.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

namespace Orx {

namespace {

constexpr const char* TimeConstantKey = "TimeConstant_s";
constexpr double DefaultTimeConstant_s = 1.0;

class CSteadyTimeSource : public CPT1Element::ITimeSource
{
public:
    std::int64_t now_ns() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

std::shared_ptr<const CPT1Element::ITimeSource> steadyTimeSource()
{
    return std::make_shared<CSteadyTimeSource>();
}

// get_optional gives an empty result for a missing key and for text that does not convert, so both
// end in the default. Only a value that did convert can be refused.
double timeConstantFrom(const boost::property_tree::ptree& properties)
{
    const boost::optional<double> value = properties.get_optional<double>(TimeConstantKey);
    if (!value)
        return DefaultTimeConstant_s;
    if (!std::isfinite(*value) || *value < 0.0) {
        std::ostringstream text;
        text << TimeConstantKey << " of Orx::CPT1Element must be a finite number of seconds, "
             << "0 or more, not " << *value;
        throw CConfigurationException(text.str());
    }
    return *value;
}

} // namespace

CPT1Element::ITimeSource::~ITimeSource() = default;

class CPT1ElementPrivate
{
public:
    // writeTime_ns is initialised from the member timeSource, as the parameter has been moved from
    // by then. This relies on timeSource being declared before writeTime_ns.
    CPT1ElementPrivate(double timeConstant, std::shared_ptr<const CPT1Element::ITimeSource> time)
        : timeConstant_s(timeConstant), timeSource(std::move(time)),
          writeTime_ns(timeSource->now_ns())
    {
    }

    const double timeConstant_s;
    const std::shared_ptr<const CPT1Element::ITimeSource> timeSource;
    double input = 0.0;
    double output = 0.0;
    std::int64_t writeTime_ns;
};

CPT1Element::CPT1Element(const boost::property_tree::ptree& properties)
    : CPT1Element(properties, nullptr)
{
}

CPT1Element::CPT1Element(const boost::property_tree::ptree& properties,
                         std::shared_ptr<const ITimeSource> timeSource)
    : d(std::make_unique<CPT1ElementPrivate>(
          timeConstantFrom(properties), timeSource ? std::move(timeSource) : steadyTimeSource()))
{
}

CPT1Element::~CPT1Element() = default;

double CPT1Element::readInputValue()
{
    CControlLoopElementGuard guard(this);
    // Handled apart because the division below would give 0/0, a NaN, for a read at the very
    // moment of the write.
    if (d->timeConstant_s == 0.0) {
        d->output = d->input;
        return d->output;
    }
    // A 64-bit count of nanoseconds lasts for centuries.
    const double elapsed_s =
        std::max<std::int64_t>(0, d->timeSource->now_ns() - d->writeTime_ns) * 1e-9;
    // With T = 1 s, output 0 and input 10, a read 1 s after the write gives 6.32. Another read at
    // 2 s covers 86.5 % of the remaining 3.68 and gives 9.50. Elapsed time is at least 0, so decay
    // stays within 0 to 1 and the output cannot overshoot the input.
    const double decay = std::exp(-(elapsed_s / d->timeConstant_s));
    d->output = (1.0 - decay) * (d->input - d->output) + d->output;
    return d->output;
}

// Leaves the output alone; a read straight after the write finds almost no elapsed time and barely
// moves it.
void CPT1Element::writeOutputValue(double value)
{
    CControlLoopElementGuard guard(this);
    d->input = value;
    d->writeTime_ns = d->timeSource->now_ns();
}

void CPT1Element::init() {}

// Needs no guard, as the time constant is const from construction on.
double CPT1Element::timeConstant_s() const
{
    return d->timeConstant_s;
}

} // namespace Orx
