// The seven values of a two-level loop, by position: 0 upper threshold
// offset, 1 lower threshold offset, 2 U_Up, 3 U_Down, 4 DisabledU,
// 5 setpoint, 6 sample time [ms].
#pragma once

#include "orlix/driver/local/controller/common/ControlParameters.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT CTwoLevelParameters : public CControlParameters
{
public:
    enum ePosition : int
    {
        UpperThresholdOffset = 0,
        LowerThresholdOffset = 1,
        ControlValueUp = 2,
        ControlValueDown = 3,
        DisabledU = 4,
        Setpoint = 5,
        SampleTime = 6,
        ValueCount = 7
    };

    // Seven zeros, no name.
    CTwoLevelParameters();
    CTwoLevelParameters(const CTwoLevelParameters& other);
    CTwoLevelParameters& operator=(const CTwoLevelParameters& other);
    ~CTwoLevelParameters() override;

    double getDisabledU() const override;
    void setDisabledU(double value);

    double getUpperThresholdOffset() const;
    void setUpperThresholdOffset(double value);
    double getLowerThresholdOffset() const;
    void setLowerThresholdOffset(double value);
    double getControlValueUp() const;
    void setControlValueUp(double value);
    double getControlValueDown() const;
    void setControlValueDown(double value);
    double initialSetpoint() const;
    void setInitialSetpoint(double value);
    // Truncated toward zero, no floor.
    int getSampleTime() const;
    void setSampleTime(int ms);
};

} // namespace Orx
