// The master side of a current CiA 434 syringe pump: its status in 2082h
// sub 1 (bit 0 calibration finished, bit 1 dosing, bit 2 referenced), doses
// that wait until the pump shows dosing, the pump's initialisation run, its
// I/O interface, and the device events of status changes: dosing started
// (3) and ended (2), calibration bit changed (6), and those of the FSA.
#pragma once

#include "parlo/profiles/ds434/SyringePumpDeviceBase.h"

namespace Zub {
namespace DS434Pump {

class CIoInterface;
class CSyringePumpDevicePrivate;

class PARLO_EXPORT CSyringePumpDevice : public CSyringePumpDeviceBase
{
public:
    // Logical device 0 of the node, every device event enabled.
    explicit CSyringePumpDevice(CRemoteDevice* node);

protected:
    // 2044h and 2046h go to the I/O interface, 2082h gives the pump events.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;

public:
    ~CSyringePumpDevice() override;

    // Volume and flow, the command, then up to a second until the pump
    // doses: 0, or -1633 with the values and command left written.
    int doseAbsolute(int volume, int flow);
    int doseRelative(int volume, int flow);
    // Starts the initialisation run; its end shows as event 6.
    int initPump();

    CIoInterface* ioInterface() const;

private:
    CSyringePumpDevicePrivate* d_func();
    const CSyringePumpDevicePrivate* d_func() const;
};

} // namespace DS434Pump
} // namespace Zub
