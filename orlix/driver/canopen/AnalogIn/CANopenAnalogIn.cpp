/*
 * Finds the transmit PDO that carries an analog input channel and changes its inhibit time.
 */
#include "orlix/driver/canopen/AnalogIn/CANopenAnalogIn.h"

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteTxPDO.h"

namespace Orx {

ICANopenAnalogIn::~ICANopenAnalogIn() = default;

int ICANopenAnalogIn::setChannelInhibitTime(unsigned char channel, unsigned short inhibitTime)
{
    // This class is unrelated to IAnalogInInterface, so only a cast on the complete object finds
    // it. A null at one step runs through the following ones and ends in -1.
    auto* analogIn = dynamic_cast<IAnalogInInterface*>(this);
    IDeviceInterface* device = analogIn != nullptr ? analogIn->device() : nullptr;
    auto* canopen = dynamic_cast<ICANopenDeviceInterface*>(device);
    Zub::CLogicalDevice* logical = canopen != nullptr ? canopen->getCANopenDevice() : nullptr;
    const Zub::CPdoList* pdos = logical != nullptr ? logical->pdoList(Zub::CLogicalDevice::TX_PDO) : nullptr;
    if (pdos == nullptr)
        return -1;
    const Zub::CPdoList mapping = pdos->findPdosWithObjectMapped(channelObjDicIndex(channel));
    for (Zub::IPDO* pdo : mapping.items()) {
        if (auto* tx = dynamic_cast<Zub::CRemoteTxPDO*>(pdo)) {
            const unsigned short previous = tx->getInhibitTime();
            tx->setInhibitTime(inhibitTime);
            // Stops at the first match. The old time is 0 to 65535, so it cannot be confused with
            // -1.
            return previous;
        }
    }
    return -1;
}

} // namespace Orx
