// A dosage that a scheduler runs at set times: pump a volume at a flow.
#pragma once

#include "orlix/device/orlix_device_export.h"
#include "orlix_service/ITimeTriggeredAction.h"

namespace Orx {

class IPumpInterface;

class ORLIX_DEVICE_EXPORT CTimeTriggeredDosage : public ITimeTriggeredAction
{
public:
    // The pump is not owned; volume and flow in the pump's units.
    CTimeTriggeredDosage(IPumpInterface* pump, double volume, double flow);
    CTimeTriggeredDosage(const CTimeTriggeredDosage& other) = default;
    CTimeTriggeredDosage(CTimeTriggeredDosage&& other) = default;
    CTimeTriggeredDosage& operator=(const CTimeTriggeredDosage& other) = default;
    CTimeTriggeredDosage& operator=(CTimeTriggeredDosage&& other) = default;
    ~CTimeTriggeredDosage() override;

    IPumpInterface* pump() const { return m_pump; }
    double volume() const { return m_volume; }
    double flow() const { return m_flow; }
    void setVolume(double volume) { m_volume = volume; }
    void setFlow(double flow) { m_flow = flow; }

    // pumpVolume(volume, flow) on the pump, with its checks and exceptions.
    void executeTimeTriggeredAction() override;

private:
    IPumpInterface* m_pump;
    double m_volume;
    double m_flow;
};

} // namespace Orx
