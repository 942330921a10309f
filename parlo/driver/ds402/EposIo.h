// The digital and analog I/O of an EPOS drive: the input word with the
// functions assigned to its bits (2071h), their execution mask, the output
// word (2078h) and two analog inputs (207Ch). The execution mask and the
// output word are cached on first use, under the drive's device-access
// lock, and never read again, so a read-modify-write of either is atomic
// against other callers of the node, but what another master or the drive
// itself changes is not seen. Input changes that arrive as process data go
// to two listeners on "CAN Event".
#pragma once

#include "parlo/parlo_export.h"

#include <memory>

namespace Zub {

class IEventListener;

namespace Epos {

class CEposDrive;
class CEposIoPrivate;

class PARLO_EXPORT CEposIo
{
public:
    // Functions of the input word's bits; a mask may combine several.
    enum eDigInPurpose : unsigned short {
        DIGIN_NEGATIVE_LIMIT_SWITCH = 0x0001,
        DIGIN_POSITIVE_LIMIT_SWITCH = 0x0002,
        DIGIN_HOME_SWITCH = 0x0004,
        DIGIN_POSITION_MARKER = 0x0008,
        DIGIN_DRIVE_ENABLE = 0x0010,
        DIGIN_QUICK_STOP = 0x0020,
    };
    // Functions of the output word's bits; a mask may combine several.
    enum eDigOutPurpose : unsigned short {
        DIGOUT_READY_FAULT = 0x0001,
        DIGOUT_POSITION_COMPARE = 0x0002,
        DIGOUT_HOLDING_BRAKE = 0x0004,
    };
    // The listener event of a changed input; an analog one carries its
    // channel in bits 8-15.
    static constexpr int EVENT_INPUT_CHANGED = 1;

    explicit CEposIo(CEposDrive* drive);
    ~CEposIo();
    CEposIo(const CEposIo&) = delete;
    CEposIo& operator=(const CEposIo&) = delete;

    int readDigInputs(unsigned short& inputs);
    // active is meaningful only when the result is 0.
    int readDigInActive(eDigInPurpose mask, bool& active);
    // The cached mask; read from the drive the first time only.
    int readDigInputsExecMask(unsigned short& mask);
    // Nothing written when the drive holds the mask already.
    int writeDigInputsExecMask(unsigned short mask);
    int writeDigInputExecMaskEnabled(eDigInPurpose mask, bool enable);
    // The cached word. The first call reads the drive; when that fails, its
    // code is returned and the word counts as known all the same (0 until a
    // write).
    int readDigOutputs(unsigned short& outputs);
    int writeDigOutputs(unsigned short outputs);
    // Changes the cached word's bits of the mask and writes it.
    int writeDigOutActive(eDigOutPurpose mask, bool on);
    // Channel 0 or 1; -513 above.
    int readAnalogIn(unsigned char channel, short& value);

    // Null removes the listener; the caller keeps a listener valid while set.
    void setDigitalInEventListener(IEventListener* listener);
    void setAnalogInEventListener(IEventListener* listener);

    // From the drive, on "CAN Event": a change of the input word (sub 1)
    // and of an analog input.
    void handleDigitalInputChange(unsigned short index, unsigned char subIndex);
    void handleAnalogInputChange(unsigned short index, unsigned char subIndex);

private:
    std::unique_ptr<CEposIoPrivate> d;
};

} // namespace Epos
} // namespace Zub
