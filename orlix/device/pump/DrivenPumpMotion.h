// What the pumps that an axis drives share about a command: its volumes and
// flow live in the pump's private part, its motion is the drive's. Callers
// hold the pump's device-access lock.
#pragma once

#include "orlix/device/pump/IPumpInterface.h"

#include <string>

namespace Orx {

class CPumpDriveSiUnits;
class IAxisInterface;
class IPumpInterfacePrivate;

class CDrivenPumpMotion
{
public:
    CDrivenPumpMotion(IPumpInterfacePrivate& state, const CPumpDriveSiUnits& units,
                      IAxisInterface& drive);

    // Flow 0 and the target back at the start: the command is over.
    void stop();
    void stopQuickly();
    // 0 while the drive stands.
    double actualFlow(eActualFlowMode mode) const;
    double targetFlow() const;
    // The drive's limit, or the container's (millilitres per second) when
    // that is lower.
    double maximumFlow(double containerLimit_ml_s) const;

    // A flow has no target volume: it starts and ends at start.
    void prepareFlowMode(double start, double flow);
    // Negative when the target lies below the start; 0 stays 0.
    void setCachedFlow(double flow);
    // Records the command from start to target at flow, then runs move; a
    // failing move leaves the previous command's state in place.
    template <typename Move>
    void recordMove(double start, double target, double flow, Move&& move)
    {
        const Command previous = record(start, target, flow);
        try {
            move();
        } catch (...) {
            restore(previous);
            throw;
        }
    }

private:
    struct Command
    {
        double startVolume;
        double targetVolume;
        double cachedFlow;
    };
    // Returns the command it replaces.
    Command record(double start, double target, double flow);
    void restore(const Command& previous);

    IPumpInterfacePrivate& m_state;
    const CPumpDriveSiUnits& m_units;
    IAxisInterface& m_drive;
};

// CFlowOutOfRangeException "Flow of pump <name> out of range." for a
// negative, NaN or too large flow; a move refuses flow 0 too, for it would
// never end.
void throwOnPumpFlowOutOfRange(const std::string& pumpName, double flow, double maximum);
void throwOnPumpMoveFlowOutOfRange(const std::string& pumpName, double flow, double maximum);

} // namespace Orx
