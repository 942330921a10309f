/*
 * Switches a valve by driving a list of output channels with one bit pattern per position, and
 * caches the position that results. Without feedback a switch sets the cached position at once;
 * with feedback the target waits in targetPosition until deviceEvent finds the input on. While the
 * position is unknown, a query tries to read it back from the channels. The methods call one
 * another with the valve's own lock held, so that lock has to be recursive.
 */
#include "orlix/device/valve/DigOutChannelsValve.h"

#include "orlix/core/IBus.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/device/valve/DigOutChannelsValve_p.h"

#include <algorithm>

namespace Orx {

namespace {

// Patterns are 8 bits wide, so from the ninth channel on there is no bit and bitOf reports off.
constexpr std::size_t kPatternBits = 8;

bool bitOf(unsigned int word, std::size_t bit)
{
    return bit < kPatternBits && ((word >> bit) & 1u) != 0;
}

} // namespace

void CDigOutChannelsValvePrivate::writePattern(std::uint8_t p)
{
    if (channels.empty())
        return;
    // A lone channel is switched on by any pattern with a bit set, since positionMask contains the
    // bits of every stored pattern.
    if (channels.size() == 1) {
        channels.front()->writeOn((positionMask & p) != 0);
        return;
    }
    IDigitalOutInterface* device = channels.front()->IoInterface();
    const bool oneDevice =
        device != nullptr && std::all_of(channels.begin(), channels.end(), [device](auto* channel) {
            return channel->IoInterface() == device;
        });
    if (oneDevice) {
        // One write for all channels, each at its device channel number and
        // with its own inversion, as writeOn would drive it.
        std::uint32_t mask = 0;
        std::uint32_t values = 0;
        for (std::size_t i = 0; i < channels.size(); ++i) {
            // The channel number is reduced modulo 32 to stay within the 32-bit mask.
            const std::uint32_t bit = 1u << (channels[i]->getChannelNr() % 32);
            mask |= bit;
            // A channel is driven high when its logical state differs from its inversion. For
            // device channels 3 and 5, the second inverted, p = 0x01 sets both bits: mask and
            // values are 0x28.
            if (bitOf(p, i) != channels[i]->isInverted())
                values |= bit;
            else
                values &= ~bit;
        }
        device->writeOutputs(mask, values);
        return;
    }
    // Channels on several devices are written one by one, and only for bits that some position
    // uses. With positionMask 0x05, channel 1 is skipped and the loop ends after channel 2, when
    // no bits are left.
    unsigned int left = positionMask;
    for (std::size_t i = 0; i < channels.size() && i < kPatternBits && left != 0; ++i) {
        if (bitOf(left, i))
            channels[i]->writeOn(bitOf(p, i));
        left &= ~(1u << i);
    }
}

CDigOutChannelsValve::CDigOutChannelsValve(const std::string& name)
    : CDigOutChannelsValve(name, new CDigOutChannelsValvePrivate(this))
{
}

CDigOutChannelsValve::CDigOutChannelsValve(const std::string& name, CDigOutChannelsValvePrivate* d)
    : IValve(name, d), IDeviceInterface(name)
{
}

CDigOutChannelsValve::~CDigOutChannelsValve()
{
    // The channel's listener list and its destroyed signal both refer to this valve, so they must
    // let go before it is gone.
    removePositioningFeedBackChannel();
}

CDigOutChannelsValvePrivate* CDigOutChannelsValve::d_func()
{
    return static_cast<CDigOutChannelsValvePrivate*>(IValve::d_func());
}

const CDigOutChannelsValvePrivate* CDigOutChannelsValve::d_func() const
{
    return static_cast<const CDigOutChannelsValvePrivate*>(IValve::d_func());
}

void CDigOutChannelsValve::addDigOutChannel(CDigitalOutChannel& channel)
{
    CDeviceAcessGuard guard(this);
    d_func()->channels.push_back(&channel);
}

void CDigOutChannelsValve::removeDigOutChannel(CDigitalOutChannel& channel)
{
    CDeviceAcessGuard guard(this);
    auto& channels = d_func()->channels;
    // Patterns and positionMask keep their bits when a channel goes. A channel that is not in the
    // list is ignored.
    const auto it = std::find(channels.begin(), channels.end(), &channel);
    if (it != channels.end())
        channels.erase(it);
}

void CDigOutChannelsValve::addValvePosition(unsigned char bits)
{
    CDeviceAcessGuard guard(this);
    // Positions are numbered from 0 in the order they are added. Patterns 0x01 and 0x02 give a
    // positionMask of 0x03.
    d_func()->patterns.push_back(bits);
    d_func()->positionMask |= bits;
}

void CDigOutChannelsValve::setNamedPositionIndex(eNamedValvePosition role, int position)
{
    CDeviceAcessGuard guard(this);
    d_func()->namedPositions.setIndex(role, position);
}

int CDigOutChannelsValve::namedPositionIndex(eNamedValvePosition role) const
{
    CDeviceAcessGuard guard(this);
    return d_func()->namedPositions.index(role);
}

void CDigOutChannelsValve::setPositioningFeedBackChannel(CDigitalInChannel& channel)
{
    CDeviceAcessGuard guard(this);
    // The old channel goes before the new one is examined, so a simulated new channel leaves the
    // valve without feedback.
    removePositioningFeedBackChannel();
    IIoDeviceInterface* io = channel.IoInterface();
    if (io != nullptr && io->device() != nullptr && io->device()->isSimulated())
        return;
    CDigOutChannelsValvePrivate* d = d_func();
    d->feedback = &channel;
    channel.addEventListener(this);
    // Without this hook, feedback would point to a destroyed channel.
    d->feedbackDestroyed =
        channel.destroyed().connect([this] { removePositioningFeedBackChannel(); });
    d->valveFlags.setPositionFeedback(true);
}

void CDigOutChannelsValve::removePositioningFeedBackChannel()
{
    CDeviceAcessGuard guard(this);
    CDigOutChannelsValvePrivate* d = d_func();
    if (d->feedback == nullptr)
        return;
    // Once detached, the channel may be destroyed later without calling into this valve.
    d->feedbackDestroyed.disconnect();
    d->feedback->removeEventListener(this);
    d->feedback = nullptr;
    d->valveFlags.setPositionFeedback(false);
}

void CDigOutChannelsValve::switchToPosition(int position)
{
    CDeviceAcessGuard guard(this);
    CDigOutChannelsValvePrivate* d = d_func();
    throwIfValvePositionOutOfRange(position, numberOfValvePositions());
    // This also reads back an unknown position. A valve on the way matches no valid index, so
    // repeating its target writes the pattern again.
    if (actualValvePosition() == position)
        return;
    d->writePattern(d->patterns[position]);
    // The state changes after the write, so a write that throws leaves it as it was. The lock is
    // still held, so an arrival event on another thread waits until the new target is stored.
    if (d->feedback != nullptr) {
        d->targetPosition = position;
        d->cachedPosition = NO_POSITION;
    } else {
        d->cachedPosition = position;
    }
}

void CDigOutChannelsValve::toggle()
{
    CDeviceAcessGuard guard(this);
    switchToPosition(nextValvePosition(actualValvePosition(), numberOfValvePositions()));
}

int CDigOutChannelsValve::actualValvePosition()
{
    CDeviceAcessGuard guard(this);
    initializePositionCache();
    return d_func()->cachedPosition;
}

int CDigOutChannelsValve::numberOfValvePositions() const
{
    CDeviceAcessGuard guard(this);
    return static_cast<int>(d_func()->patterns.size());
}

bool CDigOutChannelsValve::isSwitchingPositionReached() const
{
    CDeviceAcessGuard guard(this);
    const CDigitalInChannel* feedback = d_func()->feedback;
    // The bus is tested first, so the input is not queried while disconnected.
    return feedback == nullptr || (isBusConnected() && feedback->isOn());
}

void CDigOutChannelsValve::initializePositionCache()
{
    CDigOutChannelsValvePrivate* d = d_func();
    // Values from NO_POSITION up count as settled. A valve on the way is therefore not read back
    // here; deviceEvent ends that state.
    if (d->cachedPosition >= NO_POSITION || !isBusConnected())
        return;
    // The outputs tell where the valve was sent, not whether it arrived, so they are not consulted
    // while the feedback is off.
    if (d->feedback != nullptr && !d->feedback->isOn()) {
        d->cachedPosition = NO_POSITION;
        return;
    }
    unsigned int bits = 0;
    for (std::size_t i = 0; i < d->channels.size() && i < kPatternBits; ++i) {
        if (d->channels[i]->isOn())
            bits |= 1u << i;
    }
    // With patterns 0x01 and 0x02 and just channel 1 on, bits is 2 and the position 1. Of equal
    // patterns the first wins; without a match the position stays unknown and the next query reads
    // again.
    const auto it = std::find(d->patterns.begin(), d->patterns.end(), bits);
    if (it != d->patterns.end())
        d->cachedPosition = static_cast<int>(it - d->patterns.begin());
}

void CDigOutChannelsValve::deviceEvent(int)
{
    {
        CDeviceAcessGuard guard(this);
        if (!isSwitchingPositionReached())
            return;
        // Before the first switch the target is still POSITION_UNKNOWN, so this makes the next
        // query read the outputs.
        d_func()->cachedPosition = d_func()->targetPosition;
    }
    // Outside the lock: slots may wait for threads that use the valve.
    d_func()->switchingPositionReached();
}

bool CDigOutChannelsValve::isBusConnected() const
{
    const std::shared_ptr<IBus> bus = getBus();
    return bus && bus->isConnected();
}

void CDigOutChannelsValve::setProperties(const boost::property_tree::ptree&) {}

void CDigOutChannelsValve::connectToDevice() {}

void CDigOutChannelsValve::lockDeviceAccess() const
{
    d_func()->mutex.lock();
}

void CDigOutChannelsValve::unlockDeviceAccess() const
{
    d_func()->mutex.unlock();
}

std::uint32_t CDigOutChannelsValve::readLastDevErr()
{
    // The channels may belong to several devices, and none of them is asked for its error.
    return 0;
}

std::string CDigOutChannelsValve::getDevErrMsg(std::uint32_t) const
{
    return "unknown error";
}

IObjectDictionaryInterface* CDigOutChannelsValve::getObjectDictionaryInterface()
{
    return nullptr;
}

std::shared_ptr<IBus> CDigOutChannelsValve::getBus() const
{
    CDeviceAcessGuard guard(this);
    const auto& channels = d_func()->channels;
    // With no bus to return, isBusConnected is false and the outputs are not read back.
    if (channels.empty())
        return std::shared_ptr<IBus>();
    IDigitalOutInterface* io = channels.front()->IoInterface();
    if (io == nullptr || io->device() == nullptr)
        return std::shared_ptr<IBus>();
    return io->device()->getBus();
}

} // namespace Orx
