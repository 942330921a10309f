/*
 * Registers the machine's own event types with Qt and builds the events that carry a pumping
 * request to it. The types get their values while the library's statics are initialized, so a
 * static in another unit must not rely on them yet. An event holds its request by value, and its
 * order number stays 0 until setOrder gives it one.
 */
#include "orlix/device/pump/DuofluxEvent.h"

namespace Orx {

namespace Duoflux {

// One translation unit, so the types are taken in a fixed order at load.
const QEvent::Type EventInitialize = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type EventPump = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type EventStop = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type EventInitializingFailed = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type EventInitializationRequired =
    static_cast<QEvent::Type>(QEvent::registerEventType());

SiUnits::CValueWithUnit zeroValue()
{
    return SiUnits::CValueWithUnit(0.0, SiUnits::CUnit(0, 1, 1));
}

} // namespace Duoflux

stPumpingRequest::stPumpingRequest()
    : flow(Duoflux::zeroValue()), volume(Duoflux::zeroValue()), continuousFlow(true)
{
}

stPumpingRequest::stPumpingRequest(bool continuous, const SiUnits::CValueWithUnit& requestFlow,
                                   const SiUnits::CValueWithUnit& requestVolume)
    : flow(requestFlow), volume(requestVolume), continuousFlow(continuous)
{
}

CDuofluxEvent::CDuofluxEvent(QEvent::Type type, bool continuousFlow,
                             const SiUnits::CValueWithUnit& flow,
                             const SiUnits::CValueWithUnit& volume)
    : QEvent(type), m_request(continuousFlow, flow, volume)
{
}

CDuofluxEvent::CDuofluxEvent(QEvent::Type type, const stPumpingRequest& request)
    : QEvent(type), m_request(request)
{
}

// Qt deletes a posted event once it is delivered, so whoever wants to keep a request needs a copy
// like this one.
CDuofluxEvent::CDuofluxEvent(const CDuofluxEvent& other)
    : QEvent(other.type()), m_request(other.m_request), m_order(other.m_order)
{
}

CDuofluxEvent::~CDuofluxEvent() = default;

} // namespace Orx
