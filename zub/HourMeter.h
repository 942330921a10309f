// Operating-time counter in whole seconds, kept in four bytes (least
// significant first) of a Zub::CFileStorage. Internal to the base library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Zub {

class CFileStorage;
class CHourMeterPrivate;

class CHourMeter
{
public:
    // Current time in 100-nanosecond ticks of the wall clock.
    using Clock = std::function<int64_t()>;

    // saveInterval: seconds between saves, -1 to save at every update that
    // adds time. clock: the time source; empty for the system clock.
    explicit CHourMeter(int saveInterval, Clock clock = Clock());
    virtual ~CHourMeter();
    CHourMeter(const CHourMeter&) = delete;
    CHourMeter& operator=(const CHourMeter&) = delete;

    // The store is shared with its other owners; the counter sits at offset.
    void setStorage(std::shared_ptr<CFileStorage> storage, int offset);

    // Takes the total from the store. The store's read result; on failure
    // (or without a store: -5) the total stays as it was.
    int load();
    // Adds the whole seconds elapsed since the last update and saves the
    // total when the save interval has passed.
    void update();
    // update(), then the total.
    uint32_t operatingSeconds();
    // Writes 0 to the store and sets the total to 0; the store's write result
    // (-5 without a store).
    int reset();

    static int64_t systemTicks();

private:
    std::unique_ptr<CHourMeterPrivate> d;
};

} // namespace Zub
