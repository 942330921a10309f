// What the two master-side CiA 434 syringe pumps share, each logical device
// 0 of its node: FSA commands with a toggle bit in the control word (6001h),
// operation commands with a toggle bit in the operation command word
// (6010h), waits that poll the FSA status (6002h) or the pump status (2082h)
// every 1 ms, the dosing, valve, syringe and flow-profile objects, and the
// device events of FSA state changes. Values pass in the pump's own units.
//
// The writing operations hold the node's device-access lock for their
// whole run, waits included; reads and waits for an FSA state take none.
// Process-data changes are handled on "CAN Event", the one thread that
// keeps the last FSA and pump status.
#pragma once

#include "parlo/device/LogicalDevice.h"
#include "parlo/profiles/ds434/PumpStatusWord.h"
#include "parlo/profiles/ds434/StatusWord.h"

#include <memory>

namespace Zub {
namespace DS434Pump {

class CSyringePumpDeviceBasePrivate;

class PARLO_EXPORT CSyringePumpDeviceBase : public CLogicalDevice
{
public:
    // How long the pump may take to show that it started or stopped dosing.
    static constexpr unsigned int DefaultTimeoutMsec = 1000;

protected:
    // 6002h: events 4, 5, 7, 8; 6042h: event 9; others nothing.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;

public:
    ~CSyringePumpDeviceBase() override;
    const char* getEmcyErrMsg(int code) const override;

    // The command in the low five bits, with the toggle bit inverted.
    int executeFSACommand(unsigned char command);
    // -1633 when the FSA state (bits 0-3 of 6002h) is not reached in time;
    // a state of 16 or more never is.
    int waitForFSAStatus(unsigned char state, unsigned int timeoutMs);
    int readFSAStatus(DS434::CStatusWord& statusWord);
    int readPumpStatus(CStatusWord& statusWord);

    // Changes the flow of the running dosage and waits up to a second for
    // the pump to show that it doses.
    int continueDosingChangeFlow(int flow);
    // Stops and waits up to a second for the pump to show that it stopped.
    int stopDosage();
    // The position is one-based on the device.
    int initValve(unsigned char position, unsigned char parameter);
    int switchValveToPosition(unsigned char position);

    int readAccumulatedVolume(int& volume);
    int readCurrentFlow(int& flow);
    int readActuatorPositionCounter(int& position);
    int writeActuatorPositionCounter(int position);
    int readActualValvePosition(unsigned char& position);
    int readMaximumActuatorPosition(unsigned int& position);
    int readMaximumFlow(unsigned int& flow);
    int readMaximumVolume(unsigned int& volume);
    int readMaximumFlowAcceleration(unsigned int& acceleration);
    int readMinimumFlow(unsigned int& flow);
    int readMinimumFlowAcceleration(unsigned int& acceleration);
    // Leave with the next transmission while the node is operational.
    int writeFlowAcceleration(unsigned int acceleration);
    int writeFlowDeceleration(unsigned int deceleration);
    // The conversion factor as a fraction over 10^9 into 6023h and 6022h,
    // then the maximum dosable volume (6028h). -513 with nothing written for
    // a factor that does not fit 32 bits (4.294967296 mL/mm or more), a
    // negative one or NaN.
    int writeSyringeParameters(double millilitresPerMillimetre, unsigned int maximumDosableVolume);

protected:
    CSyringePumpDeviceBase(std::unique_ptr<CSyringePumpDeviceBasePrivate> d, CRemoteDevice* node);
    CSyringePumpDeviceBasePrivate* d_func() { return d.get(); }
    const CSyringePumpDeviceBasePrivate* d_func() const { return d.get(); }

    // Volume (image), flow (sent at once), the command, then a wait of up
    // to a second for the bits of statusMask in the pump status.
    int dose(int volume, int flow, unsigned char command, unsigned char statusMask);
    // The operation command with its toggle bit, under the lock.
    int issueOperationCommand(unsigned char command);

private:
    std::unique_ptr<CSyringePumpDeviceBasePrivate> d;
};

} // namespace DS434Pump
} // namespace Zub
