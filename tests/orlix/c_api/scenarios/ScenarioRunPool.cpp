/*
 * Runs scenario programs as child processes on a few worker threads and hands out each outcome by
 * run name. The constructor checks and orders the runs, fills the slots and only then starts the
 * workers, which claim slots through a shared index. A caller asking for a result blocks until
 * that slot is done, so results can be fetched in an order unrelated to the starting order. The
 * destructor lets runs already started finish and drops the rest.
 */
#include "tests/orlix/c_api/scenarios/ScenarioRunPool.h"

#include "tests/support/TempDir.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace OrxTest {

CChildResult runScenario(const SScenarioRun& run, const std::string& programDir, std::chrono::milliseconds limit)
{
    // Lives until the function returns, so the folder object outlasts the child that works in it.
    CTempDir folder;
    for (const auto& file : run.files)
        folder.write(file.first, file.second);
    std::string workingDir = folder.path();
    if (run.files.empty())
        workingDir = run.folder.empty() ? std::string(ORLIX_SOURCE_DIR) : std::string(ORLIX_SOURCE_DIR) + "/" + run.folder;
    // The runner's options must come first, since a run's own arguments may hold "--" and a folder
    // after it.
    std::vector<std::string> arguments = run.runnerOptions;
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    return runChild(programDir + "/" + run.program, arguments, {}, workingDir, limit);
}

namespace {

struct SPoolSlot
{
    SScenarioRun run;
    bool done = false;
    CChildResult result;
};

} // namespace

class CScenarioRunPoolPrivate
{
public:
    // Each worker takes the next run not yet started until none is left.
    void work();

    std::string programDir;
    std::chrono::milliseconds limit{0};
    // In starting order; fixed once the workers start. A slot's run is only
    // read; its done and result are guarded by mutex.
    std::vector<SPoolSlot> slots;

    std::mutex mutex;
    std::condition_variable finished; // a slot got its result
    std::size_t next = 0;             // the next slot to start
    bool stopping = false;            // start no further run

    std::vector<std::thread> workers;
};

void CScenarioRunPoolPrivate::work()
{
    for (;;) {
        std::size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping || next == slots.size())
                return;
            // Claiming under the lock gives each slot to one worker; the run itself then goes on
            // unlocked, so that others can overlap with it.
            index = next++;
        }
        CChildResult result = runScenario(slots[index].run, programDir, limit);
        std::lock_guard<std::mutex> lock(mutex);
        slots[index].result = std::move(result);
        slots[index].done = true;
        // Callers may be waiting for different slots, so waking just one could wake the wrong one.
        finished.notify_all();
    }
}

CScenarioRunPool::CScenarioRunPool(std::vector<SScenarioRun> runs, const std::string& programDir,
                                   std::size_t atOnce, std::chrono::milliseconds limit)
    : d(std::make_unique<CScenarioRunPoolPrivate>())
{
    // Results are looked up by name, so a duplicate would hide the later run.
    std::set<std::string> names;
    for (const SScenarioRun& run : runs) {
        if (!names.insert(run.name).second)
            throw std::invalid_argument("two scenario runs are called " + run.name);
    }
    // The longest first, so that they overlap; the rest keep their order.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const SScenarioRun& a, const SScenarioRun& b) { return a.seconds > b.seconds; });
    d->programDir = programDir;
    d->limit = limit;
    for (SScenarioRun& run : runs)
        d->slots.push_back(SPoolSlot{std::move(run), false, {}});
    // At least one worker, but no more than there are runs: atOnce 0 with 5 runs gives 1, atOnce 8
    // with 3 runs gives 3, and no runs give none.
    const std::size_t workers = std::min(std::max<std::size_t>(atOnce, 1), d->slots.size());
    for (std::size_t k = 0; k < workers; ++k)
        d->workers.emplace_back([this] { d->work(); });
}

CScenarioRunPool::~CScenarioRunPool()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
    }
    for (std::thread& worker : d->workers)
        worker.join();
}

CChildResult CScenarioRunPool::result(const std::string& name)
{
    // Needs no lock, as names and the slot list no longer change.
    const auto slot = std::find_if(d->slots.begin(), d->slots.end(),
                                   [&name](const SPoolSlot& s) { return s.run.name == name; });
    if (slot == d->slots.end())
        throw std::out_of_range("no scenario run called " + name + " was started");
    std::unique_lock<std::mutex> lock(d->mutex);
    d->finished.wait(lock, [&slot] { return slot->done; });
    // Returns a copy, so the same name can be asked for again.
    return slot->result;
}

} // namespace OrxTest
