// The eight values of a conditional loop, by position: 0 upper limit, 1 lower
// limit, 2 threshold, 3 unused, 4 DisabledU, 5 unused, 6 setpoint, 7 sample
// time [ms]. A limit of exactly NoLimit (2^32 - 1) is no limit on that side.
#pragma once

#include "orlix/driver/local/controller/common/ControlParameters.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT CConditionalParameters : public CControlParameters
{
public:
    static constexpr double NoLimit = 4294967295.0;

    enum ePosition : int
    {
        UpperLimit = 0,
        LowerLimit = 1,
        Threshold = 2,
        DisabledU = 4,
        Setpoint = 6,
        SampleTime = 7,
        ValueCount = 8
    };

    // Eight zeros (so both limits are 0.0, not NoLimit), no name.
    CConditionalParameters();
    CConditionalParameters(const CConditionalParameters& other);
    CConditionalParameters& operator=(const CConditionalParameters& other);
    ~CConditionalParameters() override;

    double getDisabledU() const override;
    void setDisabledU(double value);

    double getUpperLimit() const;
    void setUpperLimit(double value);
    double getLowerLimit() const;
    void setLowerLimit(double value);
    double getThreshold() const;
    void setThreshold(double value);
    double initialSetpoint() const;
    void setInitialSetpoint(double value);
    // Truncated toward zero, no floor.
    int getSampleTime() const;
    void setSampleTime(int ms);
};

} // namespace Orx
