/*
 * Holds a pump, a volume and a flow and starts that dosage whenever the action runs, with the
 * values set last.
 */
#include "orlix/device/pump/TimeTriggeredDosage.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/pump/IPumpInterface.h"

namespace Orx {

CTimeTriggeredDosage::CTimeTriggeredDosage(IPumpInterface* pump, double volume, double flow)
    : m_pump(pump), m_volume(volume), m_flow(flow)
{
}

CTimeTriggeredDosage::~CTimeTriggeredDosage() = default;

void CTimeTriggeredDosage::executeTimeTriggeredAction()
{
    // The constructor accepts a null pump; it is refused here, when the dosage runs.
    CNullPointerException::throwIfNull(m_pump, "Time-triggered dosage without a pump");
    m_pump->pumpVolume(m_volume, m_flow);
}

} // namespace Orx
