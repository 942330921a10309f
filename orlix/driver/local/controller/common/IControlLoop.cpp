/*
 * Holds the state shared by control loops and moves values from input to output. process() runs
 * one cycle: it calculates when the loop is enabled and not in manual mode, then tells the
 * listeners. In manual mode the fixed control value goes to the output as soon as it is written.
 * Public methods nest their guards, so the element's lock must be one that the same thread can
 * take again.
 */
#include "orlix/driver/local/controller/common/IControlLoop.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/ControlParameters.h"
#include "orlix/driver/local/controller/common/IControlLoopValueListener.h"
#include "orlix/driver/local/controller/common/IControlLoop_p.h"
#include "orlix/driver/local/controller/common/ILoopInInterface.h"

#include <cmath>
#include <limits>
#include <vector>

namespace Orx {

IControlLoopPrivate::~IControlLoopPrivate() = default;

IControlLoop::IControlLoop()
    : IControlLoop(new IControlLoopPrivate)
{
}

IControlLoop::IControlLoop(IControlLoopPrivate* d)
    : d_ptr(d)
{
}

IControlLoop::~IControlLoop() = default;

// What is written to the loop becomes its setpoint, not its control value, and passes the same
// finiteness check.
void IControlLoop::writeOutputValue(double value)
{
    writeSetpoint(value);
}

void IControlLoop::setEnabled(bool enabled)
{
    CControlLoopElementGuard guard(this);
    if (enabled == isEnabled())
        return;
    IControlLoopPrivate* d = d_func();
    // Set before writeFixedControlValue() below, which asks isEnabled() before it touches the
    // output. In automatic mode that call changes nothing on the output, which then waits for the
    // next calculation.
    d->enabled = enabled;
    if (d->output)
        d->output->setEnabled(enabled);
    if (enabled) {
        writeFixedControlValue(d->fixedControlValue);
    } else {
        // Stored as well as written, so that readControlValue() reports what the disabled loop
        // puts out.
        d->controlValue = controlParameters().getDisabledU();
        writeToOutput(d->controlValue);
    }
}

void IControlLoop::setInput(std::shared_ptr<ILoopInInterface> input)
{
    d_func()->input = std::move(input);
}

void IControlLoop::setOutput(std::shared_ptr<ILoopOutInterface> output)
{
    d_func()->output = std::move(output);
}

bool IControlLoop::hasInput() const
{
    return d_func()->input != nullptr;
}

bool IControlLoop::hasOutput() const
{
    return d_func()->output != nullptr;
}

std::shared_ptr<IControlLoopElement> IControlLoop::inputElement() const
{
    // Null both when there is no input and when the input is not a loop element; hasInput() tells
    // the two apart.
    return std::dynamic_pointer_cast<IControlLoopElement>(d_func()->input);
}

std::shared_ptr<IControlLoopElement> IControlLoop::outputElement() const
{
    return std::dynamic_pointer_cast<IControlLoopElement>(d_func()->output);
}

double IControlLoop::readSetpoint() const
{
    CControlLoopElementGuard guard(this);
    return d_func()->setpoint;
}

void IControlLoop::writeSetpoint(double setpoint)
{
    // Checked before anything is stored: a NaN or an infinity throws and the old setpoint stays in
    // force.
    checkFinite(setpoint, "Setpoint");
    CControlLoopElementGuard guard(this);
    d_func()->setpoint = setpoint;
}

void IControlLoop::writeFixedControlValue(double value)
{
    checkFinite(value, "Fixed control value");
    CControlLoopElementGuard guard(this);
    IControlLoopPrivate* d = d_func();
    // Kept even when it is not put out now. A 5 written in automatic mode waits here until
    // setManualMode(true) sends it to the output of an enabled loop.
    d->fixedControlValue = value;
    if (isEnabled() && d->manual) {
        d->controlValue = value;
        writeToOutput(value);
    }
}

void IControlLoop::setManualMode(bool manual)
{
    CControlLoopElementGuard guard(this);
    d_func()->manual = manual;
    writeFixedControlValue(d_func()->fixedControlValue);
}

bool IControlLoop::isEnabled() const
{
    CControlLoopElementGuard guard(this);
    return d_func()->enabled;
}

void IControlLoop::process()
{
    // Held over the calculation and the listener calls, so a setter on another thread waits until
    // the cycle is over.
    CControlLoopElementGuard guard(this);
    if (isEnabled() && !d_func()->manual)
        calculateOutput();
    // Reached in manual mode and when disabled too, so listeners keep getting the actual value. An
    // exception from calculateOutput() skips them for that cycle.
    callActualValueListeners();
}

double IControlLoop::readControlValue() const
{
    CControlLoopElementGuard guard(this);
    return d_func()->controlValue;
}

void IControlLoop::addActualValueListener(IControlLoopValueListener* listener)
{
    CControlLoopElementGuard guard(this);
    d_func()->listeners.insert(listener);
}

// Call this before the listener is destroyed. From another thread it waits for the lock, and so
// for a cycle in progress.
void IControlLoop::removeActualValueListener(IControlLoopValueListener* listener)
{
    CControlLoopElementGuard guard(this);
    d_func()->listeners.erase(listener);
}

void IControlLoop::init()
{
    setEnabled(isEnabled());
}

IControlLoop::eType IControlLoop::controlType() const
{
    return d_func()->controlType;
}

void IControlLoop::callActualValueListeners()
{
    CControlLoopElementGuard guard(this);
    const auto& listeners = d_func()->listeners;
    if (listeners.empty())
        return;
    // A listener may remove itself (or another) from within its call.
    const std::vector<IControlLoopValueListener*> snapshot(listeners.begin(), listeners.end());
    for (IControlLoopValueListener* listener : snapshot) {
        // The live set decides, not the snapshot: if the first listener removes the second, the
        // second is skipped. One added during the round is first called in the next.
        if (listeners.count(listener))
            listener->actualValueUpdated(actualValue());
    }
}

void IControlLoop::setControlType(eType type)
{
    d_func()->controlType = type;
}

bool IControlLoop::isManualMode() const
{
    return d_func()->manual;
}

// Takes no lock, unlike readSetpoint(); calculateOutput() already runs under the one process()
// holds.
double IControlLoop::currentSetpoint() const
{
    return d_func()->setpoint;
}

double IControlLoop::currentControlValue() const
{
    return d_func()->controlValue;
}

void IControlLoop::setControlValue(double value)
{
    d_func()->controlValue = value;
}

ILoopInInterface* IControlLoop::loopInput() const
{
    return d_func()->input.get();
}

void IControlLoop::writeToOutput(double value)
{
    // Without an output the value is dropped, while the stored control value is still updated by
    // the callers.
    if (d_func()->output)
        d_func()->output->write(value);
}

double IControlLoop::readActualFromInput() const
{
    ILoopInInterface* input = d_func()->input.get();
    // NaN rather than 0.0 for a missing input, since 0.0 could be a real reading.
    return input ? input->readInputValue() : std::numeric_limits<double>::quiet_NaN();
}

void IControlLoop::checkFinite(double value, const char* what)
{
    if (std::isfinite(value))
        return;
    // The reported range runs from the lowest to the highest finite double, as every finite value
    // is accepted.
    const double largest = std::numeric_limits<double>::max();
    throwLoggedRange<COutOfRangeException>("Orx::COutOfRangeException", -largest, value, largest,
                                           std::string(what) + " is not a finite number");
}

} // namespace Orx
