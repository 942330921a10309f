// "LedArrayPollingThread": polls an LED array's inputs, one cycle then a
// pause of 1100 ms, until it is stopped. A stop wakes the pause, so the
// thread ends within one cycle's transfers.
#pragma once

#include "zub/Thread.h"

#include <condition_variable>
#include <mutex>

namespace Orx {

class LedArrayAnalogOutDevicePrivate;

class CPollingThread : public Zub::CThread
{
public:
    static constexpr unsigned int PauseMs = 1100;

    explicit CPollingThread(LedArrayAnalogOutDevicePrivate* d);
    ~CPollingThread() override;

    void run() override;
    void startPolling();
    // Asks the thread to stop and wakes its pause; does not wait.
    void requestPollingStop();

private:
    // False when a stop came during the pause.
    bool pause();

    LedArrayAnalogOutDevicePrivate* d;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
};

} // namespace Orx
