/*
 * Writes and reads back the analog outputs of a DS401 node. connectToDevice stores the node's
 * output functionality, and writeOutput, readOutput and getNoOfChannels fetch it through
 * checkAnalogOutHwPtr, which logs and reports an error when it is null. Negative results of the
 * hardware calls become errors, while positive ones are only logged.
 */
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS401.h"

#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

#include <atomic>

namespace Orx {

class CAnalogOutCANopenDS401Private
{
public:
    explicit CAnalogOutCANopenDS401Private(Zub::CDS401GenericIoDevice* device) : node(device) {}

    // Works on one load of the pointer, so test and return value agree even while a connect stores
    // a new one.
    Zub::CDS401AnalogOutFunctionality* checkAnalogOutHwPtr(const std::string& name) const
    {
        Zub::CDS401AnalogOutFunctionality* hw = analogOutHw.load();
        if (hw == nullptr) {
            PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pCANopenDevice->AnalogOut() returned 0 reference");
            CANopenThrow::deviceAccessMessage("Device " + name +
                                              " is not connected or has no analog output functionality.  "
                                              "m_pCANopenDevice->AnalogOut() returned invalid reference");
        }
        return hw;
    }

    Zub::CDS401GenericIoDevice* const node;
    std::atomic<Zub::CDS401AnalogOutFunctionality*> analogOutHw{nullptr};
};

CAnalogOutCANopenDS401::CAnalogOutCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device)
    : IAnalogOutInterface(name), CCANopenDeviceImpl(name), d(new CAnalogOutCANopenDS401Private(device))
{
}

// No listener is registered by this class, so there is nothing to take back here.
CAnalogOutCANopenDS401::~CAnalogOutCANopenDS401() = default;

void CAnalogOutCANopenDS401::connectToDevice()
{
    PARLO_CHECK(d->node != nullptr, "m_pCANopenDevice");
    // A null node or a missing functionality is stored as null, which also replaces an earlier
    // binding.
    d->analogOutHw.store(d->node != nullptr ? d->node->AnalogOut() : nullptr);
    // Called for its check alone, so that a missing functionality already fails the connect and
    // not just the first write.
    d->checkAnalogOutHwPtr(getName());
}

void CAnalogOutCANopenDS401::writeOutput(unsigned int channel, double raw)
{
    Zub::CDS401AnalogOutFunctionality* hw = d->checkAnalogOutHwPtr(getName());
    // Only the low eight bits select the channel: 256 addresses channel 0 and 257 channel 1.
    const int result = hw->writeOutput(static_cast<unsigned char>(channel & 0xFFu), raw);
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogOutHw->writeOutput() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
}

double CAnalogOutCANopenDS401::readOutput(unsigned int channel)
{
    Zub::CDS401AnalogOutFunctionality* hw = d->checkAnalogOutHwPtr(getName());
    // Starts at 0, which is what the caller gets if a positive result comes back without a value
    // written.
    double value = 0.0;
    const int result = hw->readOutput(static_cast<unsigned char>(channel & 0xFFu), &value);
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pAnalogOutHw->readOutput() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
    return value;
}

unsigned short CAnalogOutCANopenDS401::getNoOfChannels() const
{
    return d->checkAnalogOutHwPtr(getName())->getNoOfChannels();
}

IDeviceInterface* CAnalogOutCANopenDS401::device()
{
    return this;
}

Zub::CLogicalDevice* CAnalogOutCANopenDS401::getCANopenDevice() const
{
    return d->node;
}

} // namespace Orx
