// The default scaling: scaled = raw * factor + offset.
#pragma once

#include "orlix/common/Point.h"
#include "orlix/common/ScalingInterface.h"
#include "orlix/common/orlix_common_export.h"

#include <boost/optional/optional_fwd.hpp>

#include <mutex>

namespace Orx {

class ORLIX_COMMON_EXPORT CLinearScaling : public IScalingInterface
{
public:
    // Factor and offset as they belong together: a line that a caller set.
    struct CParameters
    {
        double factor;
        double offset;
    };

    explicit CLinearScaling(double factor = 1.0, double offset = 0.0);
    // p1 and p2 are (raw, scaled) pairs; see setupFromTwoPoints.
    CLinearScaling(const CPoint& p1, const CPoint& p2);
    CLinearScaling(const CLinearScaling& other);
    CLinearScaling(CLinearScaling&& other);
    CLinearScaling& operator=(const CLinearScaling& other);
    CLinearScaling& operator=(CLinearScaling&& other);
    ~CLinearScaling() override;

    double getScaledValue(double raw) const override;
    // A factor of 0 gives an infinity or not-a-number.
    double getUnscaledValue(double scaled) const override;

    double getScalingFactor() const { return getScalingParameters().factor; }
    double getScalingOffset() const { return getScalingParameters().offset; }
    // Both at once: never the factor of one setting with the offset of another.
    CParameters getScalingParameters() const;
    // Each setter emits the changed signal once.
    void setScalingFactor(double factor);
    void setScalingOffset(double offset);
    void setScalingParameters(double factor, double offset);
    // Factor 1, offset 0, without signal.
    void reset();
    // The line through both points; points with (nearly) the same x give
    // factor 1 through p1. Emits the changed signal once.
    void setupFromTwoPoints(const CPoint& p1, const CPoint& p2);

    // Reads, in order of precedence: the points x1/y1/x2/y2 of "Scaling",
    // the elements "ScalingFactor" and "ScalingOffset", the attributes
    // Factor and Offset of "Scaling". Numbers are read with a decimal point
    // whatever the process locale; unreadable ones count as absent.
    void setProperties(const boost::property_tree::ptree& channel) override;

    // Factors and offsets equal within a relative 1e-12.
    bool operator==(const CLinearScaling& other) const;
    bool operator!=(const CLinearScaling& other) const { return !(*this == other); }

private:
    void store(double factor, double offset);
    // Replaces what is present, both under one hold of the lock.
    void replace(const boost::optional<double>& factor, const boost::optional<double>& offset);

    // Conversions run on device threads while clients set new parameters, so
    // factor and offset are read and written together, under this lock only.
    mutable std::mutex m_lock;
    CParameters m_parameters;
};

} // namespace Orx
