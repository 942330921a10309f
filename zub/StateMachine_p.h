// Private part of Zub::CStateMachine: its thread, queue, log callback and
// event table.
#pragma once

#include "zub/BoundedQueue.h"
#include "zub/Callback.h"
#include "zub/State.h"
#include "zub/Thread.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zub {

class CStateMachine;
class CTransition;

// An entry with a transition runs it; one without dispatches the event.
struct StateMachineQueueEntry
{
    unsigned char event = 0;
    CTransition* transition = nullptr;
};

class StateMachinePrivate : public CThread
{
public:
    static constexpr unsigned QueueCapacity = 64;
    static constexpr unsigned AsyncWaitMs = 100;

    StateMachinePrivate(CStateMachine* machine, eProcessingType type);
    ~StateMachinePrivate() override;

    void run() override;

    CStateMachine* m_machine;
    std::unique_ptr<CBoundedQueue<StateMachineQueueEntry>> m_queue;
    cb::Callback1<void, const std::string&> m_logCallback;
    eProcessingType m_processingType;
    std::vector<std::vector<CTransition*>> m_eventTable;
    // The log callback may be replaced while the machine thread logs.
    mutable std::mutex m_logMutex;
};

} // namespace Zub
