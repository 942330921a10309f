// The set of live name-served parts behind INameServedObject::isLive.
#include "orlix/common/NameServer.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace Orx {

namespace {

struct CLiveParts
{
    std::mutex mutex;
    std::unordered_set<const void*> addresses;
    std::atomic<std::uint64_t> departures{0};
};

// Never destroyed: name-served objects with static storage may still leave
// the set while the process exits.
CLiveParts& liveParts()
{
    static CLiveParts* parts = new CLiveParts;
    return *parts;
}

void enter(const void* address)
{
    CLiveParts& parts = liveParts();
    std::lock_guard<std::mutex> lock(parts.mutex);
    parts.addresses.insert(address);
}

} // namespace

INameServedObject::INameServedObject()
{
    enter(this);
}

INameServedObject::INameServedObject(const INameServedObject&)
{
    enter(this);
}

INameServedObject::~INameServedObject()
{
    CLiveParts& parts = liveParts();
    std::lock_guard<std::mutex> lock(parts.mutex);
    parts.addresses.erase(this);
    parts.departures.fetch_add(1, std::memory_order_release);
}

bool INameServedObject::isLive(const void* address)
{
    CLiveParts& parts = liveParts();
    std::lock_guard<std::mutex> lock(parts.mutex);
    return parts.addresses.count(address) != 0;
}

std::uint64_t INameServedObject::departures()
{
    return liveParts().departures.load(std::memory_order_acquire);
}

} // namespace Orx
