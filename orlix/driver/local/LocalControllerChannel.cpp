/*
 * Connects the channel interface to a control loop and to the processor that runs it. Construction
 * registers the outer loop and its cascaded loops with the processor; the first enabling then
 * checks the wiring, initialises the elements and starts the worker. Set points, manual values and
 * parameters go to the outer loop only, while start works on the whole chain. The worker ends
 * through stop, which the environment's disconnect signal also calls, or through the destructor.
 */
#include "orlix/driver/local/LocalControllerChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/Environment.h"
#include "orlix/driver/local/LocalControllerChannel_p.h"
#include "orlix/driver/local/controller/common/IControlLoop.h"

#include <algorithm>
#include <vector>

namespace Orx {

namespace {

// The loop and every loop that is the output of the one before it, outer
// first. A loop met again ends the chain rather than the walk never ending.
std::vector<std::shared_ptr<IControlLoop>> loopChain(std::shared_ptr<IControlLoopElement> element)
{
    // With loop A whose output is loop B, whose output is a PWM element, the cast of the PWM
    // element gives null and the chain is A, B. If B led back to A, A would be found in the chain
    // and the walk would end with the same result. A null element gives an empty chain.
    std::vector<std::shared_ptr<IControlLoop>> chain;
    for (auto loop = std::dynamic_pointer_cast<IControlLoop>(element);
         loop && std::find(chain.begin(), chain.end(), loop) == chain.end();
         loop = std::dynamic_pointer_cast<IControlLoop>(loop->outputElement())) {
        chain.push_back(loop);
    }
    return chain;
}

void checkWiring(const IControlLoop& loop, bool outer, const std::string& channel)
{
    // A loop that lacks both is reported for its input only.
    const char* missing = !loop.hasInput() ? "input" : !loop.hasOutput() ? "output" : nullptr;
    if (!missing)
        return;
    throw CConfigurationException(std::string(outer ? "Control loop " : "Cascaded control loop ") +
                                  loop.getTypeName() + " of local controller channel " + channel +
                                  " has no " + missing + " and cannot start");
}

} // namespace

CNameServer<CLocalControllerChannel*> CLocalControllerChannel::NameServer;

CLocalControllerChannelPrivate::CLocalControllerChannelPrivate() = default;
CLocalControllerChannelPrivate::~CLocalControllerChannelPrivate() = default;

CLocalControllerChannel::CLocalControllerChannel(const std::string& name,
                                                 std::shared_ptr<IControlLoop> loop)
    : CLocalControllerChannel(std::make_unique<CLocalControllerChannelPrivate>(), name,
                              std::move(loop))
{
}

CLocalControllerChannel::CLocalControllerChannel(std::unique_ptr<CLocalControllerChannelPrivate> d,
                                                 const std::string& name,
                                                 std::shared_ptr<IControlLoop> loop)
    : IControllerChannel(name), CNameServerRegistrator<CLocalControllerChannel*>(NameServer, name,
                                                                                 this),
      d_ptr(std::move(d))
{
    CNullPointerException::throwIfNull(loop.get(), "Local controller channel " + name +
                                                       " needs a control loop");
    d_ptr->loop = std::move(loop);
    // Uses the stored pointer, since the parameter is empty after the move.
    addCascadedControlLoopToProcessor(d_ptr->loop);
    // The slot captures this, so the connection must not outlive the channel; the destructor cuts
    // it.
    d_ptr->stopOnDisconnect =
        CEnvironment::getInstance()->aboutToDisconnect().connect([this] { stop(); });
}

CLocalControllerChannel::~CLocalControllerChannel()
{
    // Disconnecting first keeps a later signal from calling stop() on a destroyed channel. The
    // worker is then stopped before the private part, which holds the loop and the processor, is
    // released.
    d_ptr->stopOnDisconnect.disconnect();
    d_ptr->processor.stopControlLoops();
    d_ptr.reset();
}

void CLocalControllerChannel::writeSetPointUnscaled(double value)
{
    d_ptr->loop->writeSetpoint(value);
}

double CLocalControllerChannel::getSetPoint()
{
    return getScaledValue(d_ptr->loop->readSetpoint());
}

double CLocalControllerChannel::readControlValue()
{
    // Goes through the virtual unscaled read, so a derived channel that overrides that one changes
    // this value too.
    return getScaledValue(readControlValueUnscaled());
}

void CLocalControllerChannel::writeManualControlValue(double value)
{
    writeManualControlValueUnscaled(getUnscaledValue(value));
}

double CLocalControllerChannel::readActualValueUnscaled()
{
    return d_ptr->loop->actualValue();
}

void CLocalControllerChannel::setEnabled(bool enabled)
{
    // start() may throw on faulty wiring; the loop's setEnabled is then not reached.
    if (enabled && !d_ptr->processor.processorActive())
        start();
    d_ptr->loop->setEnabled(enabled);
}

void CLocalControllerChannel::setManualMode(bool manual)
{
    d_ptr->loop->setManualMode(manual);
}

bool CLocalControllerChannel::isControlLoopEnabled()
{
    // Both parts count: stop() ends the worker without calling the loop's setEnabled, so the
    // loop's own state does not tell whether anything runs it.
    return d_ptr->processor.processorActive() && d_ptr->loop->isEnabled();
}

void CLocalControllerChannel::writeManualControlValueUnscaled(double value)
{
    d_ptr->loop->writeFixedControlValue(value);
}

double CLocalControllerChannel::readControlValueUnscaled()
{
    return d_ptr->loop->readControlValue();
}

void CLocalControllerChannel::start()
{
    if (d_ptr->processor.processorActive())
        return;
    const std::vector<std::shared_ptr<IControlLoop>> chain = loopChain(d_ptr->loop);
    // The whole chain is checked before the first init, so a wiring error further in leaves no
    // element initialised. The comparison is true for the outer loop alone and selects the wording
    // of the message.
    for (const auto& loop : chain)
        checkWiring(*loop, loop == d_ptr->loop, getName());
    // The whole chain, so that an inner loop's output (a PWM channel, say)
    // is ready before the first value reaches it.
    for (const auto& loop : chain) {
        // For A with output B the order is A's input, B, A, then B's input, B's output, B. A
        // cascaded loop is thus initialised twice, as is an element that serves as both input and
        // output, so init has to allow repeated calls.
        if (const auto input = loop->inputElement())
            input->init();
        if (const auto output = loop->outputElement())
            output->init();
        loop->init();
    }
    // Comes last, because the worker may run the loops as soon as it starts.
    d_ptr->processor.runControlLoops();
}

void CLocalControllerChannel::stop()
{
    d_ptr->processor.stopControlLoops();
}

std::shared_ptr<IControlLoop> CLocalControllerChannel::controlLoop() const
{
    return d_ptr->loop;
}

const CControlParameters& CLocalControllerChannel::parameters() const
{
    return d_ptr->loop->controlParameters();
}

void CLocalControllerChannel::setParameters(const CControlParameters& parameters)
{
    // Reaches the outer loop only; a cascaded loop gets its parameters through its own object.
    d_ptr->loop->setParameters(parameters);
}

void CLocalControllerChannel::addCascadedControlLoopToProcessor(
    std::shared_ptr<IControlLoopElement> element)
{
    // This runs once, at construction. A loop cascaded afterwards would be initialised by start()
    // but not run by the processor, so the chain must be wired before the channel is created.
    for (const auto& loop : loopChain(std::move(element)))
        d_ptr->processor.addControlLoop(loop);
}

} // namespace Orx
