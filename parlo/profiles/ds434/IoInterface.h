// The I/O of a current CiA 434 syringe pump: digital inputs (2044h),
// digital outputs (2045h) and two analog inputs (2046h sub 1, 2), and their
// changes passed on to two listeners. The output word is read from the pump
// once and then kept, under the node's device-access lock, so changing bits
// of it needs no bus access; what changes the outputs elsewhere is not seen.
#pragma once

#include "parlo/parlo_export.h"

#include <memory>

namespace Zub {

class IEventListener;

namespace DS434Pump {

class CIoInterfacePrivate;
class CSyringePumpDevice;

class PARLO_EXPORT CIoInterface
{
public:
    // The listener event of a changed input; an analog one carries its
    // channel in bits 8-15.
    static constexpr int EVENT_INPUT_CHANGED = 1;

    explicit CIoInterface(CSyringePumpDevice* pump);
    virtual ~CIoInterface();
    CIoInterface(const CIoInterface&) = delete;
    CIoInterface& operator=(const CIoInterface&) = delete;

    int readDigInputs(unsigned int& inputs);
    // The kept word. The first call reads the pump; when that fails, its
    // code is returned and the word counts as known all the same (0 until a
    // write).
    int readDigOutputs(unsigned int& outputs);
    // Sent at once; the kept word changes only when the write succeeds.
    int writeDigOutputs(unsigned int outputs);
    // Channel 0 or 1; -513 above, with nothing sent.
    int readAnalogIn(unsigned char channel, short& value);

    // Null removes the listener; the caller keeps a listener valid while set.
    void setDigitalInEventListener(IEventListener* listener);
    void setAnalogInEventListener(IEventListener* listener);

    // From the pump, on "CAN Event"; nothing is read, the listener reads
    // the value when it needs it.
    void handleDigitalInputChange(unsigned short index, unsigned char subIndex);
    void handleAnalogInputChange(unsigned short index, unsigned char subIndex);

private:
    std::unique_ptr<CIoInterfacePrivate> d;
};

} // namespace DS434Pump
} // namespace Zub
