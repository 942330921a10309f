/*
 * Adapts the generic DS401 I/O device to the Beckhoff coupler in two places: analog inputs get
 * their own functionality class, and emergency messages are worded with the coupler's register and
 * trigger texts.
 */
#include "parlo/driver/ds401/BeckhoffBK51xx.h"

#include "parlo/driver/ds401/BeckhoffAnalogInFunctionality.h"
#include "parlo/driver/ds401/BeckhoffEmcyText.h"
#include "parlo/emcy/EmcyMsg.h"

namespace Zub {

CBeckhoffBK51xx::CBeckhoffBK51xx(CRemoteDevice* device)
    : CDS401GenericIoDevice(device)
{
}

CBeckhoffBK51xx::~CBeckhoffBK51xx() = default;

CDS401Functionality* CBeckhoffBK51xx::createFunctionalityObject(eDS401FunctionalityId id)
{
    // Other functionalities keep the generic implementation.
    if (id == DS401_ANALOG_INPUTS)
        return new CBeckhoffAnalogInFunctionality(this);
    return CDS401GenericIoDevice::createFunctionalityObject(id);
}

std::string CBeckhoffBK51xx::getEmcyErrMsgEx(const CEmcyMsg& msg) const
{
    const std::string registerText = BeckhoffEmcyText::registerText(msg);
    const std::string triggerText = BeckhoffEmcyText::triggerText(msg);
    // In CANopen an error code of 0 means an error was reset, so only other codes have an error
    // text to show. For 0 the trigger text names what went away, and the register text, if not
    // empty, what remains.
    if (msg.emergencyErrorCode() != 0)
        return std::string(getEmcyErrMsg(msg.emergencyErrorCode())) + " | " + registerText
               + "   | EMCY Trigger: " + triggerText;
    // The coupler reports that an error went away.
    std::string text = "The following error has been resolved: " + triggerText;
    if (!registerText.empty())
        return text + " | The following errors are still present: " + registerText;
    return text + " | All previous errors have been resolved and the device is now working properly.";
}

} // namespace Zub
