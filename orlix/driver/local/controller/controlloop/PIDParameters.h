// The ten values of a PID loop, by position (clients write them by position):
// 0 K, 1 Ti [s], 2 Td [s], 3 DerivativeGainLimit, 4 Tt [s], 5 MaxU, 6 MinU,
// 7 DisabledU, 8 Setpoint, 9 SampleTime_ms. Ti = 0 and Td = 0 switch the
// integral and derivative actions off.
#pragma once

#include "orlix/driver/local/controller/common/ControlParameters.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT CPIDParameters : public CControlParameters
{
public:
    // Shortest sample period a PID loop runs at.
    static constexpr int MinimumSampleTime = 20;

    enum ePosition : int
    {
        K = 0,
        Ti = 1,
        Td = 2,
        DerivativeGainLimit = 3,
        Tt = 4,
        MaxU = 5,
        MinU = 6,
        DisabledU = 7,
        Setpoint = 8,
        SampleTime_ms = 9,
        ValueCount = 10
    };

    // Ten zeros, no name.
    CPIDParameters();
    // Ten zeros but a 20 ms sample time.
    explicit CPIDParameters(const std::string& name);
    // Taken as they are (a loop refuses a set without ten values).
    CPIDParameters(const std::vector<double>& values, const std::string& name);
    // The "PIDParam" element: "<xmlattr>.K", ".Ti", ".Td", ".DerivativeGainLimit",
    // ".MinU", ".MaxU", ".DisabledU", ".SampleTime_ms" (truncated toward zero),
    // ".Setpoint" required, ".Tt" optional (0).
    explicit CPIDParameters(const boost::property_tree::ptree& properties);
    CPIDParameters(const CPIDParameters& other);
    CPIDParameters& operator=(const CPIDParameters& other);
    ~CPIDParameters() override;

    double getDisabledU() const override;
    void setDisabledU(double value);

    double getK() const;
    void setK(double value);
    double getTi() const;
    void setTi(double value);
    double getTd() const;
    void setTd(double value);
    double getDerivativeGainLimit() const;
    void setDerivativeGainLimit(double value);
    // The stored Tt, or 0.8 x Ti when that is 0 and Ti is not.
    double getTt() const;
    void setTt(double value);
    double getMaxU() const;
    void setMaxU(double value);
    double getMinU() const;
    void setMinU(double value);
    double initialSetpoint() const;
    void setInitialSetpoint(double value);
    // The stored value truncated, at least MinimumSampleTime.
    int sampleTime_ms() const;
    double sampleTime_s() const;
    void setSampleTime(int ms);
    // Stores seconds x 1000, truncated toward zero.
    void setSampleTimeInSeconds(double seconds);
    // 100 / K, and back.
    double getProportionalBand() const;
    void setProportionalBand(double band);
};

} // namespace Orx
