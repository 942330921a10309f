// State of CLedArrayAnalogOutDevice, shared with its polling thread. Members
// die in reverse order: the polling thread before the lock it takes.
#pragma once

#include "orlix/driver/ledarray/LedArrayAddress.h"
#include "orlix/driver/ledarray/LedArrayAnalogOutDevice.h"
#include "orlix/driver/ledarray/LedArrayPollingThread.h"
#include "zub/FairMutex.h"

#include <rix/RixDevice.h>

#include <atomic>
#include <functional>

namespace Orx {

class LedArrayAnalogOutDevicePrivate
{
public:
    explicit LedArrayAnalogOutDevicePrivate(CLedArrayAnalogOutDevice* q);

    SLedObjectAddress objDicIndexOfChannel(unsigned short channel) const;
    double maxBrightness() const;
    void readDeviceType();
    void detectChannelsBanksAndGroups();
    void startPolling();
    void stopPolling();
    void pollInputData();
    // Up to two attempts of transfer; the second only after a missing
    // acknowledge, behind a line feed and the retry pause. Call under the
    // device lock.
    int transferWithRetry(const char* callName, const std::function<int()>& transfer);
    void checkChannel(unsigned int channel) const;

    CLedArrayAnalogOutDevice* const q;
    RixDev dev;
    // Fair: the polling thread gets its turn between client calls.
    mutable Zub::CFairMutex mutex;
    CPollingThread pollingThread;
    std::atomic<unsigned short> retryPauseMs{500};
};

} // namespace Orx
