#include "zub/HourMeter.h"

#include <chrono>

#include "zub/FileStorage.h"

namespace Zub {

namespace {
constexpr int64_t kTicksPerSecond = 10000000;
} // namespace

class CHourMeterPrivate
{
public:
    std::shared_ptr<CFileStorage> storage;
    int offset = 0;
    int saveInterval = -1;
    CHourMeter::Clock clock;
    int64_t lastUpdate = 0;
    int64_t lastSave = 0;
    uint32_t total = 0;

    int save() const
    {
        if (!storage)
            return CFileStorage::IO_ERROR;
        const uint8_t bytes[4] = {static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8),
                                  static_cast<uint8_t>(total >> 16), static_cast<uint8_t>(total >> 24)};
        return storage->write(bytes, 4, offset);
    }
};

CHourMeter::CHourMeter(int saveInterval, Clock clock)
    : d(new CHourMeterPrivate)
{
    d->saveInterval = saveInterval;
    d->clock = clock ? std::move(clock) : Clock(&CHourMeter::systemTicks);
    d->lastUpdate = d->clock();
    d->lastSave = d->lastUpdate;
}

CHourMeter::~CHourMeter() = default;

int64_t CHourMeter::systemTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void CHourMeter::setStorage(std::shared_ptr<CFileStorage> storage, int offset)
{
    d->storage = std::move(storage);
    d->offset = offset;
}

int CHourMeter::load()
{
    if (!d->storage)
        return CFileStorage::IO_ERROR;
    uint8_t bytes[4] = {};
    const int result = d->storage->read(bytes, 4, d->offset);
    // A failed or short read is no count: keep the total.
    if (result == 0)
        d->total = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    return result;
}

void CHourMeter::update()
{
    const int64_t elapsed = (d->clock() - d->lastUpdate) / kTicksPerSecond;
    // Nothing yet, or the clock was set back: wait until it passes the last
    // update again.
    if (elapsed <= 0)
        return;
    d->total += static_cast<uint32_t>(elapsed);
    // Advance by the seconds counted only, so the fraction of a second is
    // counted with the next update rather than lost.
    d->lastUpdate += elapsed * kTicksPerSecond;
    if (d->saveInterval == -1 || (d->lastUpdate - d->lastSave) / kTicksPerSecond >= d->saveInterval) {
        d->save();
        d->lastSave = d->lastUpdate;
    }
}

uint32_t CHourMeter::operatingSeconds()
{
    update();
    return d->total;
}

int CHourMeter::reset()
{
    d->total = 0;
    return d->save();
}

} // namespace Zub
