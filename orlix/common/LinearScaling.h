// The default scaling: scaled = raw * factor + offset.
#pragma once

#include "orlix/common/Point.h"
#include "orlix/common/ScalingInterface.h"
#include "orlix/common/orlix_common_export.h"

#include <atomic>

namespace Orx {

class ORLIX_COMMON_EXPORT CLinearScaling : public IScalingInterface
{
public:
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

    double getScalingFactor() const { return m_factor.load(std::memory_order_relaxed); }
    double getScalingOffset() const { return m_offset.load(std::memory_order_relaxed); }
    // Each setter emits the changed signal.
    void setScalingFactor(double factor);
    void setScalingOffset(double offset);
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

    // Conversions run on device threads while clients set new parameters.
    std::atomic<double> m_factor;
    std::atomic<double> m_offset;
};

} // namespace Orx
