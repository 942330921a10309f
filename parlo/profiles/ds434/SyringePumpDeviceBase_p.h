// Private part of CSyringePumpDeviceBase, the base of the pumps' private
// parts: the cached command words, the last statuses seen, where the pump
// keeps its status and which of its bits means dosing, and the command and
// wait steps the operations are made of.
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/profiles/ds434/ControlWord.h"
#include "parlo/profiles/ds434/OperationCommand.h"
#include "parlo/profiles/ds434/PumpStatusWord.h"
#include "parlo/profiles/ds434/StatusWord.h"

namespace Zub {

class CLogicalDevice;

namespace DS434Pump {

class PARLO_EXPORT CSyringePumpDeviceBasePrivate
{
public:
    CSyringePumpDeviceBasePrivate(unsigned char statusSub, unsigned char dosingMask);
    virtual ~CSyringePumpDeviceBasePrivate();

    // Reads the device's word the first time, then toggles bit 14 and puts
    // the command into the low byte; the cache keeps the new word even when
    // its write fails.
    int executeOperationCommand(unsigned char command);
    // 0 once every bit of mask is set (cleared) in the pump status, -1633
    // when the deadline passed; a failed read is reported.
    int waitForPumpStatus(unsigned char mask, unsigned int timeoutMs);
    int waitForPumpStatusCleared(unsigned char mask, unsigned int timeoutMs);
    int readPumpStatus(CStatusWord& statusWord);
    // The FSA status change: events, then the last status.
    void handleFSAStatusChange();

    // The pump, set when it is built.
    CLogicalDevice* device = nullptr;
    // Under the device-access lock.
    DS434::COperationCommand operationCommand;
    DS434::CControlWord controlWord;
    // Only "CAN Event" reads and writes them.
    DS434::CStatusWord lastFSAStatus;
    CStatusWord lastPumpStatus;
    // 2082h sub-index of the pump status, and the bits that mean dosing.
    const unsigned char statusSubIndex;
    const unsigned char dosingMask;

private:
    int waitForPumpStatusBits(unsigned char mask, bool set, unsigned int timeoutMs);
};

} // namespace DS434Pump
} // namespace Zub
