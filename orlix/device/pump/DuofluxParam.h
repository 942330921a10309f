// The parameters of a continuous-flow pump: its two pump slots (a syringe
// pump with two valves each), the timing of a switch-over and the limits
// derived from the two syringe pumps. A plain value, copied whole between
// the pump, its control machine and the pump C API; the pumps and valves it
// points to are shared, never owned.
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/device/orlix_device_export.h"

#include <cstdint>

namespace Orx {

class ISyringePumpInterface;
class IValve;

namespace Duoflux {

enum eSwitchingMode
{
    SWITCH_WITH_PRESSURIZING = 0,     // keep a reserve to pressurize a syringe
    SWITCH_WITHOUT_PRESSURIZING = 1,  // no reserve
};

// Index into a valve configuration's positions.
enum eValvePosition
{
    ASPIRATING_POSITION = 0,
    DISPENSING_POSITION = 1,
    CLOSED_POSITION = 2,
};

} // namespace Duoflux

// One valve of a pump slot and its position for each logical position;
// -1 means not set.
struct ORLIX_DEVICE_EXPORT stValveConfig
{
    stValveConfig();

    // Stores the valve, then each index in turn: one not below the valve's
    // number of positions throws std::out_of_range, the ones before it stay.
    void setValve(IValve* valve, int aspiratingIndex, int dispensingIndex, int closedIndex);
    // Checked against the valve when one is set.
    void setValvePositionIndex(Duoflux::eValvePosition position, int index);

    IValve* valve;
    std::int32_t positionIndices[3];
};

// One pump slot.
struct ORLIX_DEVICE_EXPORT stPumpConfig
{
    stPumpConfig();

    ISyringePumpInterface* pump;
    stValveConfig valveConfig[2];
    double pressurizingVolume_ml;
};

class ORLIX_DEVICE_EXPORT CDuofluxParam
{
public:
    CDuofluxParam();

    // Slot i; indices above 1 select slot 1, below 0 slot 0.
    ISyringePumpInterface* pumpForIndex(int i) const;
    stPumpConfig& pumpConfigForIndex(int i);
    const stPumpConfig& pumpConfigForIndex(int i) const;
    // 0 for the pump of slot 0, else 1.
    int indexOfPump(const ISyringePumpInterface* pump) const;
    stPumpConfig& configForPump(const ISyringePumpInterface* pump);
    const stPumpConfig& configForPump(const ISyringePumpInterface* pump) const;
    const stPumpConfig& configForOtherPump(const ISyringePumpInterface* pump) const;
    // Both slots hold a pump.
    bool hasBothPumps() const;

    // An index above 1 throws std::range_error.
    void setPump(unsigned char i, ISyringePumpInterface* pump);
    void setValveConfig(unsigned char pumpIndex, unsigned char valveIndex,
                        const stValveConfig& config);

    void setRefillFlow(const SiUnits::CValueWithUnit& flow);
    SiUnits::CValueWithUnit refillFlow() const;
    void setSwitchingMode(Duoflux::eSwitchingMode mode);
    Duoflux::eSwitchingMode switchingMode() const;
    void setCrossFlowDuration_s(double seconds);
    double crossFlowDuration_s() const;
    void setOverlapDuration_s(double seconds);
    double overlapDuration_s() const;
    double safetyDuration_s() const;
    void setPressurizingSafetyFactor(double factor);
    double pressurizingSafetyFactor() const;

    // Limits over both slots; an empty slot contributes 0, and a quotient
    // whose divisor is 0 is 0.
    double volumeStroke(const SiUnits::CUnit& unit) const;
    double maximumSyringePumpFlow(const SiUnits::CUnit& unit) const;
    double maxFlowChangeRate(const SiUnits::CUnit& unit) const;
    double maximumFlowAcceleration(const SiUnits::CUnit& unit) const;
    double minimumSyringePumpFlow(const SiUnits::CUnit& unit) const;
    double minimumFlow(const SiUnits::CUnit& unit) const;
    double minimumFlowAcceleration(const SiUnits::CUnit& unit) const;
    double realCrossFlowDuration_s() const;
    double flowChangeRate_ml_s2(double flow_ml_s) const;
    double constantFlowDuration_s(double flow_ml_s) const;
    double refillSecondsForVolume(double volume_ml) const;
    double refillTime_s() const;
    SiUnits::CValueWithUnit refillVolume(const SiUnits::CUnit& unit) const;
    double maximumFlow(const SiUnits::CUnit& unit) const;
    double minDispenseFillLevelForDuration_ml(double flow_ml_s, double duration_s) const;
    double dispensableVolume(const SiUnits::CUnit& unit) const;
    double safePressurizingVolume(int i, const SiUnits::CUnit& unit) const;
    static double dosingProfileDuration_s(double volume, double flow, double acceleration);
    static double toFlowUnit(double value, ISyringePumpInterface* pump, const SiUnits::CUnit& unit);
    static double toVolumeUnit(double value, ISyringePumpInterface* pump,
                               const SiUnits::CUnit& unit);

    // The working unit of the continuous-flow code: ml, ml/s and ml/s².
    static const SiUnits::CUnit& ml();

private:
    stPumpConfig m_pumps[2];
    SiUnits::CValueWithUnit m_refillFlow;
    Duoflux::eSwitchingMode m_switchingMode;
    double m_safetyDuration_s;
    double m_crossFlowDuration_s;
    double m_overlapDuration_s;
    double m_pressurizingSafetyFactor;
};

} // namespace Orx
