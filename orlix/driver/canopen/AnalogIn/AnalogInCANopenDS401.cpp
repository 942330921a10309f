/*
 * Serves the analog inputs of a DS401 node through a functionality pointer that connectToDevice
 * fetches from the node. Reads and the channel count take that pointer through connectedHw, which
 * reports an error while nothing is bound. Events travel the other way: the functionality calls
 * deviceEvent, which hands them on as channel events. The pointer is atomic because callers and
 * the event thread share it.
 */
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS401.h"

#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/ChannelEventDelivery_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

#include <atomic>

namespace Orx {

class CAnalogInCANopenDS401Private
{
public:
    explicit CAnalogInCANopenDS401Private(Zub::CDS401GenericIoDevice* device) : node(device) {}

    Zub::CDS401GenericIoDevice* const node;
    // Set by connect, read by callers and the event thread.
    std::atomic<Zub::CDS401AnalogInFunctionality*> analogInHw{nullptr};
};

CAnalogInCANopenDS401::CAnalogInCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device)
    : IAnalogInInterface(name), CCANopenDeviceImpl(name), d(new CAnalogInCANopenDS401Private(device))
{
}

CAnalogInCANopenDS401::~CAnalogInCANopenDS401()
{
    // Null means that no functionality is bound, so there is no listener to take back.
    if (Zub::CDS401AnalogInFunctionality* hw = d->analogInHw.load())
        hw->setEventListener(nullptr);
}

void CAnalogInCANopenDS401::connectToDevice()
{
    PARLO_CHECK(d->node != nullptr, "m_pCANopenDevice");
    Zub::CDS401AnalogInFunctionality* hw = d->node != nullptr ? d->node->AnalogIn() : nullptr;
    // Stored before the null test, so a failed connect leaves null behind and later reads report
    // "not connected".
    d->analogInHw.store(hw);
    if (hw == nullptr) {
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pCANopenDevice->AnalogIn() returned 0 reference");
        CANopenThrow::deviceAccessMessage("Device " + getName() +
                                          " has no analog input functionality. m_pCANopenDevice->AnalogIn()  "
                                          "returned 0 reference");
    }
    // Registered after the store, so a read made in response to the first event already finds the
    // functionality.
    hw->setEventListener(this);
}

static Zub::CDS401AnalogInFunctionality* connectedHw(const std::atomic<Zub::CDS401AnalogInFunctionality*>& hw,
                                                     const std::string& name)
{
    // Loaded once, so the pointer tested is the pointer returned even if a connect stores another
    // in between.
    Zub::CDS401AnalogInFunctionality* bound = hw.load();
    if (bound == nullptr)
        CANopenThrow::deviceAccessMessage("Device " + name +
                                          " is not connected or has no analog input functionality.");
    return bound;
}

double CAnalogInCANopenDS401::readInput(unsigned char channel)
{
    Zub::CDS401AnalogInFunctionality* hw = connectedHw(d->analogInHw, getName());
    double value = 0.0;
    const int result = hw->readInput(channel, value);
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "%s: m_pAnalogInHw->readInput(%d) returned error: %x (channel count %d)",
                  getName().c_str(), channel, static_cast<unsigned int>(result), hw->getNoOfChannels());
    // Only a negative result becomes an error; a positive one is logged above and the value is
    // still returned.
    CANopenThrow::throwIfNegative(result);
    return value;
}

unsigned short CAnalogInCANopenDS401::getNoOfChannels() const
{
    return connectedHw(d->analogInHw, getName())->getNoOfChannels();
}

IDeviceInterface* CAnalogInCANopenDS401::device()
{
    return this;
}

Zub::CLogicalDevice* CAnalogInCANopenDS401::getCANopenDevice() const
{
    return d->node;
}

void CAnalogInCANopenDS401::deviceEvent(int event)
{
    // The lambda refers to the local event, so it may run only during this call.
    ChannelEventDelivery::deliver(getName(), event, [&] { emitChannelEvent(event); });
}

} // namespace Orx
