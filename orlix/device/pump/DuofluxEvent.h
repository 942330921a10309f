// The requests a continuous-flow pump posts to its control machine, and the
// machine's custom event types (registered with Qt when the library loads;
// the numbers are process-local).
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/device/orlix_device_export.h"

#include <QEvent>

#include <cstdint>

namespace Orx {

struct ORLIX_DEVICE_EXPORT stPumpingRequest
{
    stPumpingRequest();
    stPumpingRequest(bool continuousFlow, const SiUnits::CValueWithUnit& flow,
                     const SiUnits::CValueWithUnit& volume);

    SiUnits::CValueWithUnit flow;
    SiUnits::CValueWithUnit volume;  // dosed when not continuous
    bool continuousFlow;             // without end; else dose volume at flow
};

class ORLIX_DEVICE_EXPORT CDuofluxEvent : public QEvent
{
public:
    CDuofluxEvent(QEvent::Type type, bool continuousFlow, const SiUnits::CValueWithUnit& flow,
                  const SiUnits::CValueWithUnit& volume);
    CDuofluxEvent(QEvent::Type type, const stPumpingRequest& request);
    CDuofluxEvent(const CDuofluxEvent& other);
    ~CDuofluxEvent() override;

    const stPumpingRequest& request() const { return m_request; }
    // The number the machine gave a pumping order when it was posted (0 for
    // none); copies of the order keep it.
    std::uint64_t order() const { return m_order; }
    void setOrder(std::uint64_t order) { m_order = order; }

private:
    stPumpingRequest m_request;
    std::uint64_t m_order = 0;
};

namespace Duoflux {

ORLIX_DEVICE_EXPORT extern const QEvent::Type EventInitialize;
ORLIX_DEVICE_EXPORT extern const QEvent::Type EventPump;
ORLIX_DEVICE_EXPORT extern const QEvent::Type EventStop;
ORLIX_DEVICE_EXPORT extern const QEvent::Type EventInitializingFailed;
ORLIX_DEVICE_EXPORT extern const QEvent::Type EventInitializationRequired;

// A zero in the unit (0, 1, 1), as every request built here gives it.
ORLIX_DEVICE_EXPORT SiUnits::CValueWithUnit zeroValue();

} // namespace Duoflux

} // namespace Orx
