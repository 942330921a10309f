// A software control loop. Once per sample period the timed loop processor
// calls process(): while the loop is enabled and in automatic mode it
// computes a control value from setpoint and input and writes it to its
// output; in every mode it then tells its listeners the actual value.
// A loop is itself an output: as the output of an outer loop it takes the
// outer loop's control value as its setpoint (a cascade). In a cascade the
// outer loop's lock is always taken before the inner one's.
#pragma once

#include "orlix/driver/local/controller/common/ILoopOut.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Orx {

class CControlParameters;
class IControlLoopPrivate;
class IControlLoopValueListener;
class ILoopInInterface;

class ORLIX_LOCAL_EXPORT IControlLoop : public ILoopOut
{
public:
    enum eType : std::int32_t
    {
        CONTROL_TYPE_UNDEFINED = 0,
        CONTROL_TYPE_PID = 1,
        CONTROL_TYPE_CONDITIONAL = 2,
        CONTROL_TYPE_TWO_LEVEL = 3
    };

    IControlLoop();

    // The outer loop's control value becomes this loop's setpoint.
    void writeOutputValue(double value) override;
    ~IControlLoop() override;
    // Enabling tells the output, then writes the fixed control value when in
    // manual mode; disabling tells the output and writes getDisabledU() of
    // the parameters. The current state again changes nothing.
    void setEnabled(bool enabled) override;

protected:
    // Computes the control value from setpoint and input, stores it and
    // writes it to the output. Called with the loop locked.
    virtual void calculateOutput() = 0;

public:
    // Wiring, done before the processor runs; takes no lock.
    virtual void setInput(std::shared_ptr<ILoopInInterface> input);
    virtual void setOutput(std::shared_ptr<ILoopOutInterface> output);
    // Whether the wiring has an input, an output; no lock.
    bool hasInput() const;
    bool hasOutput() const;
    // The input or output as an element; empty when there is none or it is
    // not an element.
    virtual std::shared_ptr<IControlLoopElement> inputElement() const;
    virtual std::shared_ptr<IControlLoopElement> outputElement() const;
    virtual double readSetpoint() const;
    // COutOfRangeException for a value that is not finite; nothing changes.
    virtual void writeSetpoint(double setpoint);
    // Stores the value held in manual mode and, when enabled and manual,
    // writes it at once. COutOfRangeException for a value that is not finite.
    virtual void writeFixedControlValue(double value);
    virtual void setManualMode(bool manual);
    virtual bool isEnabled() const;
    // One loop cycle; see above.
    virtual void process();
    // Cycle period in ms, read by the processor each time it arms the loop.
    virtual int sampleTime_ms() const = 0;
    virtual double readControlValue() const;
    virtual std::string getTypeName() const = 0;
    virtual void setParameters(const CControlParameters& parameters) = 0;
    virtual CControlParameters& controlParameters() = 0;
    // A listener added twice is told once; removing an absent one does nothing.
    virtual void addActualValueListener(IControlLoopValueListener* listener);
    virtual void removeActualValueListener(IControlLoopValueListener* listener);
    virtual double actualValue() const = 0;

    // Runs setEnabled with the current state, so that a loop's own additions
    // to setEnabled take effect before the first cycle.
    void init() override;

    eType controlType() const;

protected:
    // Takes ownership of d; derived loops pass their own private part.
    explicit IControlLoop(IControlLoopPrivate* d);

    void callActualValueListeners();

    // For derived loops, with the loop locked.
    void setControlType(eType type);
    bool isManualMode() const;
    double currentSetpoint() const;
    double currentControlValue() const;
    void setControlValue(double value);
    // The input, or null when the loop has none.
    ILoopInInterface* loopInput() const;
    // write() on the output; nothing when the loop has none.
    void writeToOutput(double value);
    // The input's value read afresh; NaN without input.
    double readActualFromInput() const;
    // COutOfRangeException naming what, when value is not finite.
    static void checkFinite(double value, const char* what);

    IControlLoopPrivate* d_func() { return d_ptr.get(); }
    const IControlLoopPrivate* d_func() const { return d_ptr.get(); }

private:
    std::unique_ptr<IControlLoopPrivate> d_ptr;
};

} // namespace Orx
