/*
 * Picks a blink pattern for each of three LEDs and plays it from a table of timed steps. The RUN
 * pattern is set by the NMT state signal when a state is entered, while the ERROR pattern is
 * worked out anew in the node cycle. That cycle then moves each LED on by at most one step and
 * passes the level to its control. Patterns and controls are shared between these paths and are
 * accessed under the node's access guard.
 */
#include "parlo/slave/LedIndicator.h"

#include "parlo/emcy/SlaveErrorHandler.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice.h"
#include "zub/PollingTimer.h"
#include "zub/Sigslot.h"

#include <cstdint>
#include <vector>

namespace Zub {

namespace {

// Combined with a duration in one value: ON | 200 is 80C8h, lit for 200 ms.
constexpr std::uint16_t ON = 0x8000;

// Each step: bit 15 the level, bits 0-14 the duration in ms (0 = stay).
const std::vector<std::vector<std::uint16_t>> kPatterns = {
    {ON},
    {0},
    {ON | 50, 50},
    {ON | 200, 200},
    {ON | 200, 1000},
    {ON | 200, 200, ON | 200, 1000},
    {ON | 200, 200, ON | 200, 200, ON | 200, 1000},
    {ON | 200, 200, ON | 200, 200, ON | 200, 200, ON | 200, 1000},
    {ON | 1000, 1000},
    {ON | 1000, 200},
};

struct LedChannel
{
    unsigned int pattern = 1;
    ILedControl* control = nullptr;
    void (*deleter)(ILedControl*) = nullptr;
    // 255 marks a pattern not yet begun, so the first cycle loads step 0 and its deadline.
    std::uint8_t step = 255;
    CPollingTimer deadline;
    std::uint8_t level = 1;
};

} // namespace

class CLedIndicatorPrivate : public sigslot::has_slots<>
{
public:
    void onNodeState(unsigned short state)
    {
        CSlaveDeviceAccessGuard guard(node);
        // Only the low byte counts: the reset states 256 and 512 both give 0 and turn RUN off,
        // like initialising.
        switch (state & 0xFF) {
        case 0: channels[CLedIndicator::RUN_LED].pattern = 1; break;
        case 4: channels[CLedIndicator::RUN_LED].pattern = 4; break;
        case 5: channels[CLedIndicator::RUN_LED].pattern = 0; break;
        case 127: channels[CLedIndicator::RUN_LED].pattern = 3; break;
        default: break;
        }
    }

    void release(LedChannel& channel)
    {
        if (channel.control != nullptr && channel.deleter != nullptr)
            channel.deleter(channel.control);
        // Cleared so that a second release does not delete the control again.
        channel.control = nullptr;
    }

    CSlaveDevice* node = nullptr;
    LedChannel channels[3];
    CDummyLedControl dummy;
    bool profileError = false;
};

CLedIndicator::CLedIndicator(CSlaveDevice* node)
    : d(std::make_unique<CLedIndicatorPrivate>())
{
    d->node = node;
    // Without a node or its NMT slave nothing is connected, and RUN stays at pattern 1, off.
    if (node != nullptr && node->NMTSlave() != nullptr)
        node->NMTSlave()->nodeStateSignal.connect(d.get(), &CLedIndicatorPrivate::onNodeState);
}

CLedIndicator::~CLedIndicator()
{
    d->disconnect_all();
    for (LedChannel& channel : d->channels)
        d->release(channel);
}

void CLedIndicator::setLedControl(eLedFunction led, ILedControl* control, void (*deleter)(ILedControl*))
{
    // Ownership has already passed to this call, so a control for an unknown LED is deleted here.
    if (led < ERROR_LED || led > PROFILE_LED) {
        deleter(control);
        return;
    }
    CSlaveDeviceAccessGuard guard(d->node);
    d->release(d->channels[led]);
    d->channels[led].control = control;
    d->channels[led].deleter = deleter;
}

void CLedIndicator::indicateDeviceProfileError(bool on)
{
    CSlaveDeviceAccessGuard guard(d->node);
    d->profileError = on;
}

unsigned int CLedIndicator::pattern(eLedFunction led) const
{
    CSlaveDeviceAccessGuard guard(d->node);
    return led >= ERROR_LED && led <= PROFILE_LED ? d->channels[led].pattern : 1u;
}

void CLedIndicator::process()
{
    const unsigned int controller = d->node != nullptr ? d->node->controllerState() : 0u;
    CSlaveDeviceAccessGuard guard(d->node);
    const std::uint8_t reg = d->node != nullptr && d->node->errorHandler() != nullptr
        ? d->node->errorHandler()->errorRegister()
        : 0;
    if (!d->profileError) {
        unsigned int& error = d->channels[ERROR_LED].pattern;
        // The first match wins: a register bit other than the communication one outranks the
        // controller state. A register holding only that bit leaves the choice to the controller.
        if (reg & ~ERR_REG_COMMUNICATION & 0xFF)
            error = 9;
        else if (controller & 0x200)
            error = 0;
        else if (controller & (0x20 | 0x40 | 0x80 | 0x100))
            error = 4;
        else
            error = 1;
    } else {
        d->channels[PROFILE_LED].pattern = 0;
    }
    for (eLedFunction led : {RUN_LED, ERROR_LED, PROFILE_LED}) {
        LedChannel& channel = d->channels[led];
        const std::vector<std::uint16_t>& steps = kPatterns[channel.pattern < kPatterns.size() ? channel.pattern : 1];
        bool changed = false;
        // A new pattern keeps the current step number if it has such a step. Otherwise it begins
        // again: step 3 of pattern 5 is out of range once pattern 4, with two steps, takes over.
        if (channel.step == 255 || channel.step >= steps.size()) {
            channel.step = 0;
            changed = true;
        } else if ((steps[channel.step] & 0x7FFF) != 0 && channel.deadline.isExpired()) {
            // The modulo closes the loop: after step 1 of a two-step pattern comes (1 + 1) % 2 =
            // 0. A step of duration 0 never gets here and holds its level.
            channel.step = static_cast<std::uint8_t>((channel.step + 1) % steps.size());
            changed = true;
        }
        if (changed)
            channel.deadline = CPollingTimer(steps[channel.step] & 0x7FFF);
        channel.level = (steps[channel.step] & ON) ? 1 : 0;
        ILedControl* control = channel.control != nullptr ? channel.control : &d->dummy;
        // Called in every cycle, also when the level has not changed, and under the node's guard,
        // so a control should return quickly.
        control->setLed(channel.level != 0);
    }
}

} // namespace Zub
