/*
 * Fans one logical position out to two real valves. The private part, held by the IValve base,
 * keeps the two valve configurations and the last logical position. A switch looks up each valve's
 * own position index, commands the valves in index order and only then records the new position.
 * Position queries and toggle() go by that record alone; the real valves are never read back.
 */
#include "orlix/device/pump/DuofluxValve.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/valve/IValve_p.h"

#include <stdexcept>

namespace Orx {

namespace {

constexpr int kPositions = 3;

} // namespace

class CDuofluxValvePrivate : public IValvePrivate
{
public:
    CDuofluxValvePrivate(IValve* owner, const std::string& name) : IValvePrivate(owner), name(name)
    {
    }

    stValveConfig configs[2];
    int actualPosition = IValve::POSITION_UNKNOWN;
    std::string name;
};

CDuofluxValve::CDuofluxValve(const std::string& name)
    : IValve(name, new CDuofluxValvePrivate(this, name))
{
}

CDuofluxValve::~CDuofluxValve() = default;

CDuofluxValvePrivate* CDuofluxValve::d_func()
{
    // The constructor always hands the base a private part of this type, so the static cast holds.
    return static_cast<CDuofluxValvePrivate*>(IValve::d_func());
}

const CDuofluxValvePrivate* CDuofluxValve::d_func() const
{
    return static_cast<const CDuofluxValvePrivate*>(IValve::d_func());
}

void CDuofluxValve::setConfig(int valveIndex, const stValveConfig& config)
{
    if (valveIndex < 0 || valveIndex > 1)
        throwLogged<std::out_of_range>("std::out_of_range",
                                       d_func()->name + ": Valve index " +
                                           std::to_string(valveIndex) + " out of range [0-1].");
    d_func()->configs[valveIndex] = config;
}

const stValveConfig& CDuofluxValve::config(int valveIndex) const
{
    // Unlike setConfig() this does not throw: 0 and below give the first configuration, everything
    // above the second.
    return d_func()->configs[valveIndex <= 0 ? 0 : 1];
}

void CDuofluxValve::switchToPosition(int position)
{
    CDuofluxValvePrivate* d = d_func();
    if (position >= numberOfValvePositions() || position < -1)
        throwLogged<std::out_of_range>("std::out_of_range",
                                       d->name + ": Valve position index " +
                                           std::to_string(position) + " out of range [0-" +
                                           std::to_string(numberOfValvePositions()) + "].");
    for (const stValveConfig& config : d->configs) {
        // -1 is no index into positionIndices, so it must not get as far as the lookup; a slot
        // without a valve is skipped.
        if (config.valve != nullptr && position != -1)
            config.valve->switchToPosition(config.positionIndices[position]);
    }
    d->actualPosition = position;
}

// Cycles 0, 1, 2 and back to 0, as (2 + 1) % 3 is 0. From -1 it goes to 0, so a newly built
// adapter commands its real valves only on the second call.
void CDuofluxValve::toggle()
{
    // The remainder keeps the dividend's sign: the initial -2 goes to -1.
    switchToPosition((actualValvePosition() + 1) % numberOfValvePositions());
}

int CDuofluxValve::namedPositionIndex(eNamedValvePosition role) const
{
    switch (role) {
    case VALVE_IN:
    case VALVE_RES:
        return Duoflux::ASPIRATING_POSITION;
    case VALVE_OUT:
    case VALVE_APP:
        return Duoflux::DISPENSING_POSITION;
    case VALVE_CLOSED:
        return Duoflux::CLOSED_POSITION;
    default:
        return -1;
    }
}

int CDuofluxValve::actualValvePosition()
{
    return d_func()->actualPosition;
}

int CDuofluxValve::numberOfValvePositions() const
{
    return kPositions;
}

} // namespace Orx
