/*
 * Drives up to 32 output lines of a node through a cached output image, so a read costs bus
 * traffic only when the image has to be filled. connectToDevice() must come first: it stores the
 * functionality pointer that reads and writes fetch through digOutHw(), which throws while it is
 * null. They then take the device lock and hand the image a reader built for that pointer, to
 * which writeOutputs() adds a sender. A failed transfer surfaces as an exception from inside the
 * image code.
 */
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS401.h"

#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/DigitalOut/DigitalOutputImage_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

#include <atomic>

namespace Orx {

class CDigitalOutCANopenDS401Private
{
public:
    explicit CDigitalOutCANopenDS401Private(Zub::CDS401GenericIoDevice* device) : node(device) {}

    Zub::CDS401DigOutFunctionality* digOutHw(const std::string& name) const
    {
        Zub::CDS401DigOutFunctionality* hw = digOutHwPtr.load();
        if (hw == nullptr)
            CANopenThrow::deviceAccessMessage("Device " + name +
                                              " is not connected or has no digital output functionality or "
                                              "functionality is not initialized.\n"
                                              "m_pCANopenDevice->DigOut() returned invalid reference.");
        return hw;
    }

    CDigitalOutputImage::GroupReader reader(Zub::CDS401DigOutFunctionality* hw) const
    {
        // hw is captured by value, so the reader stays usable after this method returns. A failed
        // read throws before value is assigned, which leaves that image byte as it was.
        return [hw](unsigned int group, unsigned char& value) {
            unsigned int read = 0;
            const int result = hw->readOutput(static_cast<unsigned char>(group), read);
            if (result != 0)
                CANopenThrow::deviceAccessMessage("digOutHw()->readOutput(" + std::to_string(group) +
                                                  " returned error: " + std::to_string(result));
            value = static_cast<unsigned char>(read);
        };
    }

    // Not owned: nothing here deletes it, so it must outlive the driver.
    Zub::CDS401GenericIoDevice* const node;
    // Loaded by the operations before they take the device lock, hence atomic: a connectToDevice()
    // in another thread can store it meanwhile.
    std::atomic<Zub::CDS401DigOutFunctionality*> digOutHwPtr{nullptr};
    // Guarded by the device lock.
    mutable CDigitalOutputImage image;
};

CDigitalOutCANopenDS401::CDigitalOutCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device)
    : IDigitalOutInterface(name), CCANopenDeviceImpl(name), d(new CDigitalOutCANopenDS401Private(device))
{
}

CDigitalOutCANopenDS401::~CDigitalOutCANopenDS401() = default;

void CDigitalOutCANopenDS401::connectToDevice()
{
    PARLO_CHECK(d->node != nullptr, "m_pCANopenIoDevice");
    // The store comes before the check, so a connect that finds no functionality leaves null
    // behind and later operations throw too. Connecting again does not drop an image already read.
    d->digOutHwPtr.store(d->node != nullptr ? d->node->DigOut() : nullptr);
    d->digOutHw(getName());
}

void CDigitalOutCANopenDS401::writeOutput(unsigned char channel, bool on)
{
    // Channel 10 gives mask 0x400, so only group 1 is sent; its other seven bits come from the
    // image.
    const std::uint32_t mask = 1u << (channel & 31u);
    writeOutputs(mask, on ? mask : 0u);
}

void CDigitalOutCANopenDS401::writeOutputs(std::uint32_t mask, std::uint32_t values)
{
    Zub::CDS401DigOutFunctionality* hw = d->digOutHw(getName());
    CDeviceAcessGuard guard(this);
    // The functionality counts groups of eight as its channels, while its getNoOfIoLines() counts
    // the single lines that are this device's channels.
    const unsigned int groups = hw->getNoOfChannels();
    const CDigitalOutputImage::GroupReader read = d->reader(hw);
    // The image is read first, as the word it yields is what gets sent.
    d->image.word(groups, read);
    const Zub::eDigIoGranularity granularity = hw->getAccessGranularity();
    // Only the 8-bit case goes on to the write. The others have no break and depend on
    // deviceAccessMessage() throwing. A mask of 0 passes through here too, so it is refused on
    // such nodes as well.
    switch (granularity) {
    case Zub::DS401_DIG_GRANULARITY_8: break;
    case Zub::DS401_DIG_GRANULARITY_1: CANopenThrow::deviceAccessMessage("GRANULARITY_1 not supported yet");
    case Zub::DS401_DIG_GRANULARITY_16: CANopenThrow::deviceAccessMessage("GRANULARITY_16 not supported yet");
    case Zub::DS401_DIG_GRANULARITY_32: CANopenThrow::deviceAccessMessage("GRANULARITY_32 not supported yet");
    default: CANopenThrow::deviceAccessMessage("Unknown access granulyrity");
    }
    d->image.write(mask, values, groups, read,
                   [hw](unsigned int group, unsigned char value) {
                       const int result = hw->writeOutput(static_cast<unsigned char>(group), value);
                       if (result != 0)
                           CANopenThrow::deviceAccessMessage("digOutHw()->writeOutput(" + std::to_string(group) +
                                                             "," + std::to_string(value) +
                                                             " returned error: " + std::to_string(result));
                   },
                   *this);
}

std::uint32_t CDigitalOutCANopenDS401::readOutputs()
{
    Zub::CDS401DigOutFunctionality* hw = d->digOutHw(getName());
    CDeviceAcessGuard guard(this);
    return d->image.word(hw->getNoOfChannels(), d->reader(hw));
}

bool CDigitalOutCANopenDS401::isOn(unsigned char channel) const
{
    PARLO_CHECK(channel < 32, "Channel < 32");
    Zub::CDS401DigOutFunctionality* hw = d->digOutHw(getName());
    CDeviceAcessGuard guard(this);
    return ((d->image.word(hw->getNoOfChannels(), d->reader(hw)) >> (channel & 31u)) & 1u) != 0;
}

unsigned short CDigitalOutCANopenDS401::getNoOfChannels() const
{
    return d->digOutHw(getName())->getNoOfIoLines();
}

IDeviceInterface* CDigitalOutCANopenDS401::device()
{
    return this;
}

Zub::CLogicalDevice* CDigitalOutCANopenDS401::getCANopenDevice() const
{
    return d->node;
}

// Needs the node but not the output functionality, so no connect has to come first. A positive
// result is logged and the code still returned; a negative one throws.
uint32_t CDigitalOutCANopenDS401::readLastDevErr()
{
    if (d->node == nullptr)
        CANopenThrow::deviceAccessMessage("Device " + getName() + " has no CANopen node.");
    unsigned short code = 0;
    const int result = d->node->getLastDevError(code);
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pCANopenIoDevice->getLastDevError() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
    return code;
}

// Replaces the image bytes without comparing them, so no channel events are emitted for outputs
// that changed on the node.
void CDigitalOutCANopenDS401::refreshOutputImage()
{
    Zub::CDS401DigOutFunctionality* hw = d->digOutHw(getName());
    CDeviceAcessGuard guard(this);
    d->image.refresh(hw->getNoOfChannels(), d->reader(hw));
}

void CDigitalOutCANopenDS401::updateOutputGroup(unsigned char group, unsigned char value)
{
    CDeviceAcessGuard guard(this);
    d->image.updateGroup(group, value, *this);
}

} // namespace Orx
