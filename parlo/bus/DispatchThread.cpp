/*
 * Runs the bus's receive loop: read from the controller, pass a good frame to the bus, turn a read
 * error into an event. The last result is remembered between reads, so an unbroken run of the same
 * error raises one event and not a flood.
 */
#include "parlo/bus/DispatchThread.h"

#include "parlo/bus/CANopenBus_p.h"
#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/controller/CANController.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {
constexpr int kDispatchThreadPriority = 6;
constexpr unsigned int kErrorCountReport = 1000;
} // namespace

CDispatchThread::CDispatchThread(CCANopenBus* bus) : CThread("CAN Dispatch", kDispatchThreadPriority), m_bus(bus)
{
}

CDispatchThread::~CDispatchThread() = default;

void CDispatchThread::run()
{
    PARLO_TRACE_IF(StackDiag::TRACE_THREADS, "THREAD Dispatch running");
    CCANMsg msg;
    unsigned int devErrData = 0;
    while (isActive()) {
        // Loaded anew on each pass, so a controller that is exchanged or taken away is noticed at
        // the next read.
        ICANController* controller = m_bus->d->controller.load(std::memory_order_acquire);
        if (controller == nullptr) {
            // A controller taken away while connected: nothing to read.
            CThread::sleep(1);
            continue;
        }
        const int result = controller->readCANEvent(msg, &devErrData);
        if (result == 0) {
            m_bus->notifyRecvMsg(msg);
            m_lastResult = 0;
        } else if (result == -ZUB_ERR_CAN_RX_EMPTY) {
            // An empty read also ends a run of errors: the same error before and after it raises
            // two events.
            m_lastResult = result;
        } else {
            ++m_errCnt;
            // For the results E, E, frame, E the bus gets an event for the first and the last E;
            // the second one just sleeps, which keeps a lasting fault from spinning the thread.
            if (result != m_lastResult)
                m_bus->notifyDllEvent(static_cast<unsigned int>(result));
            else
                CThread::sleep(1);
            PARLO_LOG(StackDiag::LEVEL_ERROR, "m_pBus->notifyDllEvent(%d) called", result);
            // The count runs over all errors since the thread object was made; good frames do not
            // reset it.
            if (m_errCnt == kErrorCountReport)
                PARLO_LOG(StackDiag::LEVEL_ERROR, "THREAD Dispatch m_ErrCnt %d, Result %d, DevErrData %d",
                          static_cast<int>(m_errCnt), result, static_cast<int>(devErrData));
            m_lastResult = result;
        }
    }
    PARLO_TRACE_IF(StackDiag::TRACE_THREADS, "THREAD Dispatch finishing");
}

} // namespace Zub
