/*
 * Reads the digital inputs of a CiA 401 device in groups of eight lines and turns its events into
 * one channel event per changed line. connectToDevice() fetches the input block, stores its
 * pointer and registers this object as listener; until then the input queries throw. Queries read
 * the block afresh, while deviceEvent() compares each new reading with lastInputs to find the
 * changed lines. Reading and event handling both depend on an access granularity of 8.
 */
#include "orlix/driver/canopen/DigitalIn/DigitalInCANopenDS401.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/ChannelEventDelivery_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace Orx {

namespace {

// Four groups of eight lines fill the 32 bits of getInputs(); the same limit sizes lastInputs.
constexpr unsigned int MAX_GROUPS = 4;
constexpr int EVENT_CODE_MASK = 0xFF;

[[noreturn]] void throwGranularity(Zub::eDigIoGranularity granularity)
{
    // Each case ends in a call that does not return, so nothing falls through and no break is
    // needed.
    switch (granularity) {
    case Zub::DS401_DIG_GRANULARITY_1: CANopenThrow::deviceAccessMessage("GRANULARITY_1 not supported yet");
    case Zub::DS401_DIG_GRANULARITY_16: CANopenThrow::deviceAccessMessage("GRANULARITY_16 not supported yet");
    case Zub::DS401_DIG_GRANULARITY_32: CANopenThrow::deviceAccessMessage("GRANULARITY_32 not supported yet");
    default: CANopenThrow::deviceAccess("Orx::CDeviceAccessException", -95);
    }
}

} // namespace

class CDigitalInCANopenDS401Private
{
public:
    explicit CDigitalInCANopenDS401Private(Zub::CDS401GenericIoDevice* device) : node(device) {}

    Zub::CDS401DigInFunctionality* checkConnectState(const std::string& name) const
    {
        // Loaded once, so the pointer tested is also the one returned.
        Zub::CDS401DigInFunctionality* hw = digInHw.load();
        if (hw == nullptr)
            CANopenThrow::deviceAccessMessage("Device " + name +
                                              " is not properly connected or has no digital input functionality.");
        return hw;
    }

    static unsigned int readGroup(Zub::CDS401DigInFunctionality* hw, unsigned char group)
    {
        unsigned int value = 0;
        // A positive result counts as a failure here too, unlike in throwIfNegative().
        const int result = hw->readInput(group, value);
        if (result != 0)
            CANopenThrow::deviceAccessMessage("m_pDigInHw->readInput(" + std::to_string(group) +
                                              ", HwInputs) returned error: " + std::to_string(result));
        return value;
    }

    Zub::CDS401GenericIoDevice* const node;
    // Atomic because connectToDevice() stores it while queries and the event thread may load it.
    // Null when there is no input block.
    std::atomic<Zub::CDS401DigInFunctionality*> digInHw{nullptr};
    // The last state of groups 0-3, as the events reported it.
    std::mutex lastInputsMutex;
    std::array<unsigned char, MAX_GROUPS> lastInputs{{0xFF, 0xFF, 0xFF, 0xFF}};
};

CDigitalInCANopenDS401::CDigitalInCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device)
    : IDigitalInInterface(name), CCANopenDeviceImpl(name), d(new CDigitalInCANopenDS401Private(device))
{
}

CDigitalInCANopenDS401::~CDigitalInCANopenDS401()
{
    // Without this the block would keep a pointer to a destroyed object.
    if (Zub::CDS401DigInFunctionality* hw = d->digInHw.load())
        hw->setEventListener(nullptr);
}

void CDigitalInCANopenDS401::connectToDevice()
{
    PARLO_CHECK(d->node != nullptr, "m_pCANopenIoDevice");
    // A null node ends up like a node without inputs: hw is null and the throw below reports it.
    Zub::CDS401DigInFunctionality* hw = d->node != nullptr ? d->node->DigIn() : nullptr;
    // Stored even when null, so a failed reconnect also clears an older pointer and later queries
    // throw.
    d->digInHw.store(hw);
    if (hw == nullptr)
        CANopenThrow::deviceAccessMessage("Device " + getName() +
                                          " has no digital input functionality. m_pCANopenDevice->DigIn()  "
                                          "returned 0 reference");
    // Comes after the store because deviceEvent() drops events while the pointer is null.
    hw->setEventListener(this);
}

bool CDigitalInCANopenDS401::isOn(unsigned char channel) const
{
    Zub::CDS401DigInFunctionality* hw = d->checkConnectState(getName());
    const Zub::eDigIoGranularity granularity = hw->getAccessGranularity();
    // Checked before reading, as the arithmetic below holds for groups of eight only.
    if (granularity != Zub::DS401_DIG_GRANULARITY_8)
        throwGranularity(granularity);
    const unsigned char group = static_cast<unsigned char>((channel >> 3) & 0x1F);
    return ((CDigitalInCANopenDS401Private::readGroup(hw, group) >> (channel & 7)) & 1u) != 0;
}

std::uint32_t CDigitalInCANopenDS401::getInputs() const
{
    Zub::CDS401DigInFunctionality* hw = d->checkConnectState(getName());
    const Zub::eDigIoGranularity granularity = hw->getAccessGranularity();
    switch (granularity) {
    case Zub::DS401_DIG_GRANULARITY_8: break;
    case Zub::DS401_DIG_GRANULARITY_1:
    case Zub::DS401_DIG_GRANULARITY_16:
    case Zub::DS401_DIG_GRANULARITY_32: throwGranularity(granularity);
    // A value outside the four named granularities gives 0, whereas isOn() throws for it.
    default: return 0;
    }
    // The block's getNoOfChannels() serves as the number of groups; single lines are counted by
    // getNoOfIoLines(). The cap keeps the shift below at 24 or less.
    const unsigned int groups = std::min<unsigned int>(hw->getNoOfChannels(), MAX_GROUPS);
    std::uint32_t inputs = 0;
    // Group 0 lands in the lowest byte: 0x01 from group 0 and 0x80 from group 1 give 0x8001. If
    // one group cannot be read, readGroup() throws and no partial result is returned.
    for (unsigned int g = 0; g < groups; ++g)
        inputs |= (CDigitalInCANopenDS401Private::readGroup(hw, static_cast<unsigned char>(g)) & 0xFFu) << (8 * g);
    return inputs;
}

unsigned short CDigitalInCANopenDS401::getNoOfChannels() const
{
    return d->checkConnectState(getName())->getNoOfIoLines();
}

IDeviceInterface* CDigitalInCANopenDS401::device()
{
    return this;
}

Zub::CLogicalDevice* CDigitalInCANopenDS401::getCANopenDevice() const
{
    return d->node;
}

void CDigitalInCANopenDS401::deviceEvent(int event)
{
    ChannelEventDelivery::deliver(getName(), event, [&] {
        Zub::CDS401DigInFunctionality* hw = d->digInHw.load();
        if (hw == nullptr)
            return;
        if (hw->getAccessGranularity() != Zub::DS401_DIG_GRANULARITY_8)
            CANopenThrow::deviceAccessMessage("granularity not supported yet");
        // The second byte of the event is the group and the lowest byte the code: 0x0205 is group
        // 2 with code 5.
        const unsigned int group = static_cast<unsigned int>(event >> 8) & 0xFFu;
        // Has to come before lastInputs is indexed. The exception ends in deliver(), which drops
        // the event.
        if (group >= MAX_GROUPS)
            throwLogged<std::out_of_range>("std::out_of_range", "Device event channel number " +
                                                                    std::to_string(group) + " out of range.");
        unsigned int value = 0;
        // Called directly and not by readGroup(), whose exception would make deliver() log the
        // failure.
        if (hw->readInput(static_cast<unsigned char>(group), value) != 0)
            return; // the last known state stays
        unsigned char changed = 0;
        {
            // Covers just the compare and the store. It is released before listeners run, because
            // one that led back into deviceEvent() would otherwise block on this mutex.
            std::lock_guard<std::mutex> lock(d->lastInputsMutex);
            changed = static_cast<unsigned char>(d->lastInputs[group] ^ (value & 0xFFu));
            d->lastInputs[group] = static_cast<unsigned char>(value & 0xFFu);
        }
        // Lines are reported in ascending order, whether they went on or off: bit 2 of group 1 is
        // channel 10. An unchanged group emits nothing.
        for (unsigned int bit = 0; bit < 8; ++bit)
            if ((changed >> bit) & 1u)
                emitChannelEvent(static_cast<unsigned short>(8 * group + bit), event & EVENT_CODE_MASK);
    });
}

} // namespace Orx
