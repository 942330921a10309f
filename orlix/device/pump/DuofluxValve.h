// The two real valves of one continuous-flow pump slot presented as one
// valve with three logical positions: 0 aspirating, 1 dispensing, 2 closed
// (-1 switches nothing). Switching it switches each real valve to the
// position its valve configuration gives for the logical one. It is no
// device and takes no lock: its one user, the continuous-flow control,
// configures and switches it on one thread.
#pragma once

#include "orlix/device/orlix_device_export.h"
#include "orlix/device/valve/IValve.h"

#include <string>

namespace Orx {

struct stValveConfig;
class CDuofluxValvePrivate;

class ORLIX_DEVICE_EXPORT CDuofluxValve : public IValve
{
public:
    // Enters the adapter into the valve name server under name.
    explicit CDuofluxValve(const std::string& name);
    ~CDuofluxValve() override;

    // valveIndex 0 or 1; other indices throw std::out_of_range. Switches
    // nothing.
    void setConfig(int valveIndex, const stValveConfig& config);
    const stValveConfig& config(int valveIndex) const;

    // -1 to 2; other positions throw std::out_of_range. The actual position
    // changes only when both real valves switched.
    void switchToPosition(int position) override;
    void toggle() override;
    // In and Res aspirate, Out and App dispense, Closed closes; else -1.
    int namedPositionIndex(eNamedValvePosition role) const override;
    int actualValvePosition() override;
    int numberOfValvePositions() const override;

private:
    CDuofluxValvePrivate* d_func();
    const CDuofluxValvePrivate* d_func() const;
};

} // namespace Orx
