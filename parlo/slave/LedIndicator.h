// The CiA 303-3 indicators of a local node: RUN follows the NMT state, ERROR
// the error register and the CAN controller, PROFILE a device-profile error;
// each LED blinks its pattern through an ILedControl.
#pragma once

#include "parlo/parlo_export.h"

#include <memory>

namespace Zub {

class CSlaveDevice;
class CLedIndicatorPrivate;

class PARLO_EXPORT ILedControl
{
public:
    virtual void setLed(bool on) = 0;

protected:
    ~ILedControl() = default;
};

class PARLO_EXPORT CDummyLedControl : public ILedControl
{
public:
    void setLed(bool) override {}
};

class PARLO_EXPORT CLedIndicator
{
public:
    enum eLedFunction { ERROR_LED = 0, RUN_LED = 1, PROFILE_LED = 2 };

    // Follows the node's NMT state from construction on.
    explicit CLedIndicator(CSlaveDevice* node);
    ~CLedIndicator();
    CLedIndicator(const CLedIndicator&) = delete;
    CLedIndicator& operator=(const CLedIndicator&) = delete;

    // Takes ownership of the control; a null one is ignored. The control is
    // deleted as its concrete type through the deleter given with it.
    template <class T>
    void setLedControl(eLedFunction led, T* control)
    {
        if (control != nullptr)
            setLedControl(led, control, [](ILedControl* c) { delete static_cast<T*>(c); });
    }
    void indicateDeviceProfileError(bool on);
    // One step of the three LEDs, once per node cycle.
    void process();

    // The pattern a LED shows (0 on, 1 off, 3 blinking, 4 single flash, 9 mostly on...).
    unsigned int pattern(eLedFunction led) const;

private:
    void setLedControl(eLedFunction led, ILedControl* control, void (*deleter)(ILedControl*));

    std::unique_ptr<CLedIndicatorPrivate> d;
};

} // namespace Zub
