/*
 * Keeps a pump command's volumes and flow in the shared pump state while the axis drive carries
 * out the motion. The cached flow is held in device units, with its sign giving the direction, so
 * it is converted on the way in and again when read back. A move is recorded before it runs, and
 * the state it replaced is put back if it fails.
 */
#include "orlix/device/pump/DrivenPumpMotion.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/FlowOutOfRangeException.h"
#include "orlix/device/pump/IPumpInterface_p.h"
#include "orlix/device/pump/PumpDriveSiUnits.h"
#include "orlix/device/pump/PumpTolerance_p.h"

#include <algorithm>
#include <cmath>

namespace Orx {

namespace {

const SiUnits::CUnit kMillilitrePerSecond(-3, 68, 1);

} // namespace

CDrivenPumpMotion::CDrivenPumpMotion(IPumpInterfacePrivate& state, const CPumpDriveSiUnits& units,
                                     IAxisInterface& drive)
    : m_state(state), m_units(units), m_drive(drive)
{
}

void CDrivenPumpMotion::stop()
{
    m_state.cachedFlow = m_units.flowToDeviceUnit(0.0);
    m_drive.stopMove();
    m_state.targetVolume = m_state.startVolume;
}

void CDrivenPumpMotion::stopQuickly()
{
    m_state.cachedFlow = m_units.flowToDeviceUnit(0.0);
    m_drive.stopQuickly();
    m_state.targetVolume = m_state.startVolume;
}

double CDrivenPumpMotion::actualFlow(eActualFlowMode mode) const
{
    // A standing drive reports 0 in either mode, even while a non-zero flow is still cached.
    if (m_drive.isStopped())
        return 0.0;
    if (mode == FLOW_TARGET)
        return targetFlow();
    return m_units.deviceToFlowUnit(m_drive.actualVelocity());
}

double CDrivenPumpMotion::targetFlow() const
{
    return m_units.deviceToFlowUnit(m_state.cachedFlow);
}

double CDrivenPumpMotion::maximumFlow(double containerLimit_ml_s) const
{
    const double driveLimit = m_units.deviceToFlowUnit(m_drive.maxVelocity());
    if (containerLimit_ml_s <= IPumpInterface::UNLIMITED)
        return driveLimit;
    // The container limit is converted to the pump's flow unit first, so that both limits are
    // compared in the same unit.
    return std::min(driveLimit, SiUnits::CValueWithUnit(containerLimit_ml_s, kMillilitrePerSecond)
                                    .convertTo(m_state.pump->flowUnit()));
}

void CDrivenPumpMotion::prepareFlowMode(double start, double flow)
{
    m_state.startVolume = m_state.targetVolume = start;
    // The caller's sign is kept: with start equal to target, the volumes give no direction to
    // derive one from.
    m_state.cachedFlow = m_units.flowToDeviceUnit(flow);
}

void CDrivenPumpMotion::setCachedFlow(double flow)
{
    double signedFlow = flow;
    // Start 10, target 4 and flow 2 give -2; equal volumes keep the flow as passed.
    if (flow != 0.0)
        signedFlow = m_state.startVolume > m_state.targetVolume ? -flow : flow;
    m_state.cachedFlow = m_units.flowToDeviceUnit(signedFlow);
}

CDrivenPumpMotion::Command CDrivenPumpMotion::record(double start, double target, double flow)
{
    const Command previous{m_state.startVolume, m_state.targetVolume, m_state.cachedFlow};
    m_state.startVolume = start;
    m_state.targetVolume = target;
    // Must follow both volume assignments, because the sign is derived from them.
    setCachedFlow(flow);
    return previous;
}

void CDrivenPumpMotion::restore(const Command& previous)
{
    m_state.startVolume = previous.startVolume;
    m_state.targetVolume = previous.targetVolume;
    // Copied directly, since the saved value is already signed and in device units; setCachedFlow
    // would convert it a second time.
    m_state.cachedFlow = previous.cachedFlow;
}

void throwOnPumpFlowOutOfRange(const std::string& pumpName, double flow, double maximum)
{
    const bool above = PumpTolerance::exceeds(flow, maximum);
    // NaN fails every ordered comparison, so it needs its own test to be rejected.
    if (!(flow < 0.0) && !above && !std::isnan(flow))
        return;
    throwLoggedRange<CFlowOutOfRangeException>("CFlowOutOfRangeException", 0.0, flow, maximum,
                                               "Flow of pump " + pumpName + " out of range.");
}

void throwOnPumpMoveFlowOutOfRange(const std::string& pumpName, double flow, double maximum)
{
    throwOnPumpFlowOutOfRange(pumpName, flow, maximum);
    // Flow 0 passes the range check above, so it has to be refused separately here.
    if (flow != 0.0)
        return;
    throwLoggedRange<CFlowOutOfRangeException>(
        "CFlowOutOfRangeException", 0.0, flow, maximum,
        "Flow of pump " + pumpName + " out of range: a move at flow 0 never ends.");
}

} // namespace Orx
