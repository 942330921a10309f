/*
 * Presents the digital output block of a node as up to 32 switchable channels, with an image
 * holding the last known state. connectToDevice() fetches the block from the node, and reads and
 * writes obtain it through checkDigOutHwPtr(), which throws until that has succeeded. Under the
 * device lock the image then calls back into the lambdas made here, which transfer eight lines at
 * a time and turn nonzero results into exceptions.
 */
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS404.h"

#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/DigitalOut/DigitalOutputImage_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds404/DS404DigitalFunctionBlocks.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

#include <atomic>

namespace Orx {

class CDigitalOutCANopenDS404Private
{
public:
    explicit CDigitalOutCANopenDS404Private(Zub::CDS404MeasurementDevice* device) : node(device) {}

    Zub::CDS404DigOutFunctionBlock* checkDigOutHwPtr(const std::string& name) const
    {
        Zub::CDS404DigOutFunctionBlock* hw = digOutHw.load();
        if (hw == nullptr) {
            PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pCANopenDevice->getFunctionBlockDigitalOut() returned 0 reference");
            CANopenThrow::deviceAccessMessage("Device " + name +
                                              " is not connected or has no digital output functionality. "
                                              "m_pCANopenDevice->getFunctionBlockDigitalOut() returned invalid "
                                              "reference");
        }
        return hw;
    }

    // Rounds up so that a partly used last group counts: 12 lines give (12 + 7) / 8 = 2 groups, 0
    // lines give 0. More than 32 lines give a count above four, which the image cuts to four.
    static unsigned int groups(Zub::CDS404DigOutFunctionBlock* hw) { return (hw->getNoOfIoLines() + 7u) / 8u; }

    static CDigitalOutputImage::GroupReader reader(Zub::CDS404DigOutFunctionBlock* hw)
    {
        return [hw](unsigned int group, unsigned char& value) {
            unsigned char read = 0;
            const int result = hw->readState(static_cast<unsigned char>(group), read,
                                             Zub::CDS404DigOutFunctionBlock::Access8Lines);
            if (result != 0)
                CANopenThrow::deviceAccessMessage("m_pDigOutHw->readOutput(" + std::to_string(group) +
                                                  " returned error: " + std::to_string(result));
            value = read;
        };
    }

    // Borrowed from whoever made the node; it has to live longer than this object.
    Zub::CDS404MeasurementDevice* const node;
    std::atomic<Zub::CDS404DigOutFunctionBlock*> digOutHw{nullptr};
    // Guarded by the device lock.
    mutable CDigitalOutputImage image;
};

CDigitalOutCANopenDS404::CDigitalOutCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device)
    : IDigitalOutInterface(name), CCANopenDeviceImpl(name), d(new CDigitalOutCANopenDS404Private(device))
{
}

// Defined here because unique_ptr needs the complete private class to delete it, and the header
// only declares that class.
CDigitalOutCANopenDS404::~CDigitalOutCANopenDS404() = default;

void CDigitalOutCANopenDS404::connectToDevice()
{
    PARLO_CHECK(d->node != nullptr, "m_pCANopenDevice");
    // A null block is stored as well and then reported by the check below, so a reconnect that
    // finds none also ends an earlier binding.
    d->digOutHw.store(d->node != nullptr ? d->node->getFunctionBlockDigitalOut() : nullptr);
    d->checkDigOutHwPtr(getName());
}

void CDigitalOutCANopenDS404::writeOutput(unsigned char channel, bool on)
{
    const std::uint32_t mask = 1u << (channel & 31u);
    writeOutputs(mask, on ? mask : 0u);
}

void CDigitalOutCANopenDS404::writeOutputs(std::uint32_t mask, std::uint32_t values)
{
    Zub::CDS404DigOutFunctionBlock* hw = d->checkDigOutHwPtr(getName());
    CDeviceAcessGuard guard(this);
    // write() fills the image itself on first use, before it sends, because the untouched bits of
    // a group must come from the node. A mask of 0 returns before that and causes no traffic.
    d->image.write(mask, values, CDigitalOutCANopenDS404Private::groups(hw), CDigitalOutCANopenDS404Private::reader(hw),
                   [hw](unsigned int group, unsigned char value) {
                       const int result = hw->writeState(static_cast<unsigned char>(group), value,
                                                         Zub::CDS404DigOutFunctionBlock::Access8Lines);
                       if (result != 0)
                           CANopenThrow::deviceAccessMessage("m_pDigOutHw->writeOutput(" + std::to_string(group) +
                                                             "," + std::to_string(value) +
                                                             " returned error: " + std::to_string(result));
                   },
                   *this);
}

std::uint32_t CDigitalOutCANopenDS404::readOutputs()
{
    Zub::CDS404DigOutFunctionBlock* hw = d->checkDigOutHwPtr(getName());
    CDeviceAcessGuard guard(this);
    return d->image.word(CDigitalOutCANopenDS404Private::groups(hw), CDigitalOutCANopenDS404Private::reader(hw));
}

bool CDigitalOutCANopenDS404::isOn(unsigned char channel) const
{
    PARLO_CHECK(channel < 32, "Channel < MAX_IO_LINE_COUNT");
    Zub::CDS404DigOutFunctionBlock* hw = d->checkDigOutHwPtr(getName());
    CDeviceAcessGuard guard(this);
    const std::uint32_t word =
        d->image.word(CDigitalOutCANopenDS404Private::groups(hw), CDigitalOutCANopenDS404Private::reader(hw));
    // Channel 9 is bit 1 of group 1, so a word of 0x00000200 shifted right by 9 gives 1 and reads
    // as on.
    return ((word >> (channel & 31u)) & 1u) != 0;
}

unsigned short CDigitalOutCANopenDS404::getNoOfChannels() const
{
    return d->checkDigOutHwPtr(getName())->getNoOfIoLines();
}

IDeviceInterface* CDigitalOutCANopenDS404::device()
{
    return this;
}

Zub::CLogicalDevice* CDigitalOutCANopenDS404::getCANopenDevice() const
{
    return d->node;
}

void CDigitalOutCANopenDS404::refreshOutputImage()
{
    Zub::CDS404DigOutFunctionBlock* hw = d->checkDigOutHwPtr(getName());
    CDeviceAcessGuard guard(this);
    // Outputs that differ from the old image are taken over silently, without channel events.
    d->image.refresh(CDigitalOutCANopenDS404Private::groups(hw), CDigitalOutCANopenDS404Private::reader(hw));
}

// Groups from 4 up are ignored. For the others the value replaces the image byte and changed lines
// emit events, with nothing sent to the node.
void CDigitalOutCANopenDS404::updateOutputGroup(unsigned char group, unsigned char value)
{
    CDeviceAcessGuard guard(this);
    d->image.updateGroup(group, value, *this);
}

} // namespace Orx
