// The master side of a CiA 434 syringe pump with the older firmware: its
// status in 2082h sub 0 with one bit that means pumping (bit 0 here), doses
// that wait for a bit the caller names, no I/O interface, and whether the
// pump's initialisation run succeeded: a run ends when the pumping bit
// falls, and failed when the FSA is in Error then. Device events as the
// current pump's, without the calibration event (6).
#pragma once

#include "parlo/profiles/ds434/SyringePumpDeviceBase.h"

namespace Zub {
namespace DS434Pump {

class CSyringePumpDeviceV0Private;

class PARLO_EXPORT CSyringePumpDeviceV0 : public CSyringePumpDeviceBase
{
public:
    // What the initialisation run has come to.
    enum eInitializationState : int { NOT_INITIALIZED = 0, INITIALIZING = 1, INITIALIZED = 2 };

    // Logical device 0 of the node, every device event enabled.
    explicit CSyringePumpDeviceV0(CRemoteDevice* node);

protected:
    // 2082h gives the pumping events; 2044h to 2046h are ignored.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;

public:
    ~CSyringePumpDeviceV0() override;

    // As the current pump's, waiting for bit pumpingBit (0 to 7; -513 with
    // nothing written for others) of the pump status.
    int doseAbsolute(int volume, int flow, short pumpingBit);
    int doseRelative(int volume, int flow, short pumpingBit);
    // Starts the initialisation run and, when the command went, counts the
    // pump as initialising.
    int initPump();
    // Whether the pumping bit is set; false when the read fails.
    int readPumpingState(bool& pumping);
    bool isPumpInitialized() const;
    eInitializationState initializationState() const;

private:
    int doseWithBit(int volume, int flow, unsigned char command, short pumpingBit);
    CSyringePumpDeviceV0Private* d_func();
    const CSyringePumpDeviceV0Private* d_func() const;
};

} // namespace DS434Pump
} // namespace Zub
