#include "orlix/c_api/pump/BatchSchedulers.h"

#include "orlix/core/Environment.h"
#include "orlix_service/ActionScheduler.h"

#include <map>
#include <mutex>
#include <vector>

namespace Orx {
namespace PumpApi {

namespace {

using SchedulerRef = std::shared_ptr<CActionScheduler>;

class CBatchSchedulers : public std::enable_shared_from_this<CBatchSchedulers>
{
public:
    CBatchSchedulers() = default;
    CBatchSchedulers(const CBatchSchedulers&) = delete;
    CBatchSchedulers& operator=(const CBatchSchedulers&) = delete;
    // The library is being unloaded: no batch runs on without it.
    ~CBatchSchedulers() { dropAll(); }

    SchedulerRef schedulerOf(IPumpInterface* pump)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        watchEnvironmentLocked();
        SchedulerRef& scheduler = m_schedulers[pump];
        if (!scheduler)
            scheduler = std::make_shared<CActionScheduler>();
        return scheduler;
    }

    std::vector<SchedulerRef> all()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<SchedulerRef> schedulers;
        for (const auto& entry : m_schedulers)
            schedulers.push_back(entry.second);
        return schedulers;
    }

    // Stops every scheduler and lets it go; one still used by a call in
    // another thread is destroyed when that call ends.
    void dropAll()
    {
        std::map<IPumpInterface*, SchedulerRef> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            dropped.swap(m_schedulers);
        }
        for (auto& entry : dropped)
            entry.second->stop();
        for (auto& entry : dropped)
            entry.second->clear();
    }

    // The environment that the watch belongs to is going away.
    void environmentGone()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_watching = false;
        }
        dropAll();
    }

private:
    // Lives in the slot that the environment's aboutToDisconnect signal
    // holds. The environment lets go of its slots when it is shut down,
    // before it releases its devices: that is when this object dies.
    // The owner may be gone first, when the library is unloaded before the
    // environment is shut down.
    class CShutdownWatch
    {
    public:
        explicit CShutdownWatch(std::weak_ptr<CBatchSchedulers> owner) : m_owner(std::move(owner)) {}
        ~CShutdownWatch()
        {
            if (const std::shared_ptr<CBatchSchedulers> owner = m_owner.lock())
                owner->environmentGone();
        }
        CShutdownWatch(const CShutdownWatch&) = delete;
        CShutdownWatch& operator=(const CShutdownWatch&) = delete;

        void aboutToDisconnect() const
        {
            if (const std::shared_ptr<CBatchSchedulers> owner = m_owner.lock())
                owner->dropAll();
        }

    private:
        std::weak_ptr<CBatchSchedulers> m_owner;
    };

    void watchEnvironmentLocked()
    {
        if (m_watching)
            return;
        auto watch = std::make_shared<CShutdownWatch>(weak_from_this());
        CEnvironment::getInstance()->aboutToDisconnect().connect(
            [watch] { watch->aboutToDisconnect(); });
        m_watching = true;
    }

    std::mutex m_mutex;
    std::map<IPumpInterface*, SchedulerRef> m_schedulers;
    bool m_watching = false;
};

// Destroyed when the library is unloaded (or the process ends), which stops
// every batch that still runs.
CBatchSchedulers& batchSchedulers()
{
    static const std::shared_ptr<CBatchSchedulers> schedulers =
        std::make_shared<CBatchSchedulers>();
    return *schedulers;
}

} // namespace

std::shared_ptr<CActionScheduler> batchSchedulerOf(IPumpInterface* pump)
{
    return batchSchedulers().schedulerOf(pump);
}

bool readBatchEntry(const CActionSchedulerEntry* entry,
                    const std::function<void(const CActionSchedulerEntry&)>& reader)
{
    for (const SchedulerRef& scheduler : batchSchedulers().all()) {
        if (scheduler->readEntry(entry, reader))
            return true;
    }
    return false;
}

} // namespace PumpApi
} // namespace Orx
