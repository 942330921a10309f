/*
 * Holds the two pump slots and the switch-over timing, and derives from them the limits of the
 * continuous-flow pump. The limits are worked out at the call and not stored, so they follow a
 * changed slot or duration at once. Readings of the two syringe pumps are converted to one unit
 * and combined by minimum or maximum. The timing formulas build on these in ml and seconds, up to
 * maximumFlow, which joins stroke, refill time and cross-flow time.
 */
#include "orlix/device/pump/DuofluxParam.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/device/pump/ISyringePumpInterface.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/device/valve/IValve.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Orx {

using SiUnits::CUnit;
using SiUnits::CValueWithUnit;

namespace {

const char* const PositionLabels[3] = {"Aspirating position index ", "Dispensing position index ",
                                       "Closed position index "};

// Limits of an empty slot, and quotients of a 0 limit, are 0: an empty slot
// must never make a limit infinite or not a number.
double ratio(double numerator, double denominator)
{
    if (denominator == 0.0)
        return 0.0;
    const double result = numerator / denominator;
    return std::isfinite(result) ? result : 0.0;
}

void checkIndex(const IValve* valve, const char* label, int index)
{
    const int positions = valve->numberOfValvePositions();
    // Only the upper end is tested, so -1 passes and a position can stay unset: with 4 positions,
    // 3 and -1 are accepted and 4 throws.
    if (index < positions)
        return;
    std::ostringstream text;
    text << label << index << " out of range [0-" << positions << "]";
    throwLogged<std::out_of_range>("std::out_of_range", text.str());
}

int slot(int i)
{
    return i <= 0 ? 0 : 1;
}

} // namespace

stValveConfig::stValveConfig() : valve(nullptr), positionIndices{-1, -1, -1} {}

void stValveConfig::setValve(IValve* newValve, int aspiratingIndex, int dispensingIndex,
                             int closedIndex)
{
    valve = newValve;
    const int indices[3] = {aspiratingIndex, dispensingIndex, closedIndex};
    for (int position = 0; position < 3; ++position) {
        if (valve != nullptr)
            checkIndex(valve, PositionLabels[position], indices[position]);
        positionIndices[position] = indices[position];
    }
}

void stValveConfig::setValvePositionIndex(Duoflux::eValvePosition position, int index)
{
    if (valve != nullptr)
        checkIndex(valve, "Valve position index ", index);
    // A position outside the enum lands on the nearest entry, which keeps the write inside the
    // array: 7 becomes 2.
    positionIndices[std::clamp<int>(position, 0, 2)] = index;
}

stPumpConfig::stPumpConfig() : pump(nullptr), pressurizingVolume_ml(0.0) {}

// A cross-flow duration of 0 means that realCrossFlowDuration_s derives it from the pumps. The
// refill flow also starts at 0, and until one is set maximumFlow counts no refill time.
CDuofluxParam::CDuofluxParam()
    : m_refillFlow(0.0, CUnit(0, 1, 1)),
      m_switchingMode(Duoflux::SWITCH_WITHOUT_PRESSURIZING),
      m_safetyDuration_s(2.0),
      m_crossFlowDuration_s(0.0),
      m_overlapDuration_s(0.0),
      m_pressurizingSafetyFactor(3.0)
{
}

const CUnit& CDuofluxParam::ml()
{
    static const CUnit unit(-3, 68, 1);
    return unit;
}

ISyringePumpInterface* CDuofluxParam::pumpForIndex(int i) const
{
    return m_pumps[slot(i)].pump;
}

stPumpConfig& CDuofluxParam::pumpConfigForIndex(int i)
{
    return m_pumps[slot(i)];
}

const stPumpConfig& CDuofluxParam::pumpConfigForIndex(int i) const
{
    return m_pumps[slot(i)];
}

int CDuofluxParam::indexOfPump(const ISyringePumpInterface* pump) const
{
    // A pointer found in neither slot counts as slot 1, so the lookups built on this report no
    // foreign pump; callers must pass one of the two. The same pump in both slots gives 0.
    return pump == m_pumps[0].pump ? 0 : 1;
}

stPumpConfig& CDuofluxParam::configForPump(const ISyringePumpInterface* pump)
{
    return m_pumps[indexOfPump(pump)];
}

const stPumpConfig& CDuofluxParam::configForPump(const ISyringePumpInterface* pump) const
{
    return m_pumps[indexOfPump(pump)];
}

const stPumpConfig& CDuofluxParam::configForOtherPump(const ISyringePumpInterface* pump) const
{
    return m_pumps[1 - indexOfPump(pump)];
}

bool CDuofluxParam::hasBothPumps() const
{
    return m_pumps[0].pump != nullptr && m_pumps[1].pump != nullptr;
}

void CDuofluxParam::setPump(unsigned char i, ISyringePumpInterface* pump)
{
    // Throws where the readers clamp, as a clamped 2 would overwrite slot 1. A null pump empties
    // the slot but leaves its valves and pressurizing volume.
    if (i > 1)
        throwLogged<std::range_error>("std::range_error",
                                      "Invalid pump index " + std::to_string(i));
    m_pumps[i].pump = pump;
}

void CDuofluxParam::setValveConfig(unsigned char pumpIndex, unsigned char valveIndex,
                                   const stValveConfig& config)
{
    if (pumpIndex > 1)
        throwLogged<std::range_error>("std::range_error",
                                      "Invalid pump index " + std::to_string(pumpIndex));
    if (valveIndex > 1)
        throwLogged<std::range_error>("std::range_error",
                                      "Invalid valve index " + std::to_string(valveIndex));
    m_pumps[pumpIndex].valveConfig[valveIndex] = config;
}

void CDuofluxParam::setRefillFlow(const CValueWithUnit& flow)
{
    m_refillFlow = flow;
}

CValueWithUnit CDuofluxParam::refillFlow() const
{
    return m_refillFlow;
}

void CDuofluxParam::setSwitchingMode(Duoflux::eSwitchingMode mode)
{
    m_switchingMode = mode;
}

Duoflux::eSwitchingMode CDuofluxParam::switchingMode() const
{
    return m_switchingMode;
}

void CDuofluxParam::setCrossFlowDuration_s(double seconds)
{
    m_crossFlowDuration_s = seconds;
}

double CDuofluxParam::crossFlowDuration_s() const
{
    return m_crossFlowDuration_s;
}

void CDuofluxParam::setOverlapDuration_s(double seconds)
{
    m_overlapDuration_s = seconds;
}

double CDuofluxParam::overlapDuration_s() const
{
    return m_overlapDuration_s;
}

double CDuofluxParam::safetyDuration_s() const
{
    return m_safetyDuration_s;
}

void CDuofluxParam::setPressurizingSafetyFactor(double factor)
{
    m_pressurizingSafetyFactor = factor;
}

double CDuofluxParam::pressurizingSafetyFactor() const
{
    return m_pressurizingSafetyFactor;
}

namespace {

// A pump quantity in its own unit, converted; 0 for an empty slot.
template <class Read>
double pumpValue(ISyringePumpInterface* pump, Read read, const CUnit& unit)
{
    if (pump == nullptr)
        return 0.0;
    return read(pump).convertTo(unit);
}

CValueWithUnit volumeOf(ISyringePumpInterface* pump, double value)
{
    return CValueWithUnit(value, pump->siUnits()->volumeUnit());
}

CValueWithUnit flowOf(ISyringePumpInterface* pump, double value)
{
    return CValueWithUnit(value, pump->siUnits()->flowUnit());
}

CValueWithUnit accelerationOf(ISyringePumpInterface* pump, double value)
{
    return CValueWithUnit(value, pump->siUnits()->flowAccelerationUnit());
}

} // namespace

double CDuofluxParam::volumeStroke(const CUnit& unit) const
{
    auto read = [](ISyringePumpInterface* p) { return volumeOf(p, p->maximumVolume()); };
    // The smaller syringe sets the common stroke: 10 ml and 5 ml give 5 ml, and an empty slot
    // gives 0.
    return std::min(pumpValue(m_pumps[0].pump, read, unit), pumpValue(m_pumps[1].pump, read, unit));
}

double CDuofluxParam::maximumSyringePumpFlow(const CUnit& unit) const
{
    auto read = [](ISyringePumpInterface* p) { return flowOf(p, p->maximumFlow()); };
    return std::min(pumpValue(m_pumps[0].pump, read, unit), pumpValue(m_pumps[1].pump, read, unit));
}

double CDuofluxParam::maxFlowChangeRate(const CUnit& unit) const
{
    auto read = [](ISyringePumpInterface* p) {
        return accelerationOf(p, p->maximumFlowAcceleration());
    };
    return std::min(pumpValue(m_pumps[0].pump, read, unit), pumpValue(m_pumps[1].pump, read, unit));
}

double CDuofluxParam::maximumFlowAcceleration(const CUnit& unit) const
{
    return maxFlowChangeRate(unit);
}

double CDuofluxParam::minimumSyringePumpFlow(const CUnit& unit) const
{
    auto read = [](ISyringePumpInterface* p) { return flowOf(p, p->minimumFlow()); };
    // The larger minimum counts, as the flow must be one that both pumps can hold: 0.01 and 0.02
    // ml/s give 0.02 ml/s.
    return std::max(pumpValue(m_pumps[0].pump, read, unit), pumpValue(m_pumps[1].pump, read, unit));
}

double CDuofluxParam::minimumFlow(const CUnit& unit) const
{
    return minimumSyringePumpFlow(unit);
}

double CDuofluxParam::minimumFlowAcceleration(const CUnit& unit) const
{
    auto read = [](ISyringePumpInterface* p) {
        return accelerationOf(p, p->minimumFlowAcceleration());
    };
    return std::max(pumpValue(m_pumps[0].pump, read, unit), pumpValue(m_pumps[1].pump, read, unit));
}

double CDuofluxParam::realCrossFlowDuration_s() const
{
    if (m_crossFlowDuration_s != 0.0)
        return m_crossFlowDuration_s;
    // The time to ramp from rest to the highest common flow at the highest common rate: 2 ml/s at
    // 4 ml/s² takes 0.5 s.
    return ratio(maximumSyringePumpFlow(ml()), maxFlowChangeRate(ml()));
}

double CDuofluxParam::flowChangeRate_ml_s2(double flow_ml_s) const
{
    return ratio(flow_ml_s, realCrossFlowDuration_s());
}

double CDuofluxParam::constantFlowDuration_s(double flow_ml_s) const
{
    // The time a stroke lasts at this flow, less one cross-flow: 10 ml at 0.5 ml/s with a 2 s
    // cross-flow leaves 18 s. The result is negative when the stroke runs out sooner than the
    // cross-flow takes.
    return ratio(volumeStroke(ml()), flow_ml_s) - realCrossFlowDuration_s();
}

double CDuofluxParam::refillSecondsForVolume(double volume_ml) const
{
    if (!(volume_ml > 0.0))
        return 0.0;
    const double q = m_refillFlow.convertTo(ml());
    const double a = maxFlowChangeRate(ml());
    if (q == 0.0 || a == 0.0)
        return 0.0;
    // The ramps up and down at rate a add q/a to the time at full flow: 10 ml at 2 ml/s and 4
    // ml/s² takes 0.5 + 5 = 5.5 s.
    return ratio(q, a) + ratio(volume_ml, q);
}

double CDuofluxParam::refillTime_s() const
{
    return refillSecondsForVolume(volumeStroke(ml()));
}

CValueWithUnit CDuofluxParam::refillVolume(const CUnit& unit) const
{
    return CValueWithUnit(volumeStroke(unit), unit);
}

double CDuofluxParam::maximumFlow(const CUnit& unit) const
{
    // The highest lasting flow spreads one stroke over this whole cycle: 10 ml over 2 s safety,
    // 5.5 s refill, 0.5 s cross-flow and twice 1 s overlap gives 10 ml / 10 s = 1 ml/s.
    const double seconds = m_safetyDuration_s + refillTime_s() + realCrossFlowDuration_s() +
                           2.0 * m_overlapDuration_s;
    return CValueWithUnit(ratio(volumeStroke(ml()), seconds), ml()).convertTo(unit);
}

double CDuofluxParam::minDispenseFillLevelForDuration_ml(double flow_ml_s, double duration_s) const
{
    const double t = ratio(flow_ml_s, maxFlowChangeRate(ml()));
    const double c = realCrossFlowDuration_s();
    // Full flow between two ramps of t and c seconds, each ramp counting half: 2 ml/s for 5 s with
    // t = 0.5 s and c = 1.5 s needs 6 + 0.5 + 1.5 = 8 ml.
    const double level =
        (duration_s - t - c) * flow_ml_s + 0.5 * t * flow_ml_s + 0.5 * c * flow_ml_s;
    // A duration below half of both ramps together makes the level negative, which is cut to 0.
    return level > 0.0 ? level : 0.0;
}

double CDuofluxParam::dispensableVolume(const CUnit& unit) const
{
    double smallest = 0.0;
    for (int i = 0; i < 2; ++i) {
        double volume = 0.0;
        if (m_pumps[i].pump != nullptr) {
            volume = volumeOf(m_pumps[i].pump, m_pumps[i].pump->maximumVolume()).convertTo(ml());
            // Factor 3 and 0.5 ml hold back 1.5 ml, leaving 8.5 of 10 ml. A reserve larger than
            // the syringe gives a negative volume, which is passed on.
            if (m_switchingMode == Duoflux::SWITCH_WITH_PRESSURIZING)
                volume -= m_pressurizingSafetyFactor * m_pumps[i].pressurizingVolume_ml;
        }
        // Slot 0 seeds the minimum, since comparing with the initial 0 would keep the result from
        // ever rising above 0.
        smallest = i == 0 ? volume : std::min(smallest, volume);
    }
    return CValueWithUnit(smallest, ml()).convertTo(unit);
}

double CDuofluxParam::safePressurizingVolume(int i, const CUnit& unit) const
{
    if (m_switchingMode != Duoflux::SWITCH_WITH_PRESSURIZING)
        return 0.0;
    const double volume = m_pressurizingSafetyFactor * m_pumps[slot(i)].pressurizingVolume_ml;
    return CValueWithUnit(volume, ml()).convertTo(unit);
}

double CDuofluxParam::dosingProfileDuration_s(double volume, double flow, double acceleration)
{
    if (flow == 0.0 || acceleration == 0.0)
        return 0.0;
    // Takes bare numbers, so volume, flow and acceleration must share one volume unit and seconds:
    // 6 ml at 2 ml/s and 4 ml/s² gives 3 + 0.5 = 3.5 s.
    return volume / flow + flow / acceleration;
}

double CDuofluxParam::toFlowUnit(double value, ISyringePumpInterface* pump, const CUnit& unit)
{
    if (pump == nullptr)
        return 0.0;
    return flowOf(pump, value).convertTo(unit);
}

// The value is read as being in the pump's own volume unit, so it must come from that same pump.
double CDuofluxParam::toVolumeUnit(double value, ISyringePumpInterface* pump, const CUnit& unit)
{
    if (pump == nullptr)
        return 0.0;
    return volumeOf(pump, value).convertTo(unit);
}

} // namespace Orx
