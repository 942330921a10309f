// The batch lists of the pump C API: one action scheduler per pump, made on
// the first batch call for that pump. Schedulers never outlive the
// configuration of their pumps: when the environment is about to disconnect,
// and when it is shut down, every scheduler is stopped (a dosage under way
// is waited for) and dropped with its entries. The watch on the environment
// is set up anew for each environment.
#pragma once

#include <functional>
#include <memory>

namespace Orx {

class CActionScheduler;
class CActionSchedulerEntry;
class IPumpInterface;

namespace PumpApi {

// The pump's scheduler, made when it has none. The caller keeps the
// reference while it uses the scheduler.
std::shared_ptr<CActionScheduler> batchSchedulerOf(IPumpInterface* pump);

// Whether entry is an entry of some pump's list; if so, reader sees it while
// it cannot leave its list.
bool readBatchEntry(const CActionSchedulerEntry* entry,
                    const std::function<void(const CActionSchedulerEntry&)>& reader);

} // namespace PumpApi
} // namespace Orx
