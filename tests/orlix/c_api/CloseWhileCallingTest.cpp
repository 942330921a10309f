// A configuration closed and opened again while other threads call every C
// API with their handles: each call either ends before the close takes its
// objects away or meets a handle of the closed configuration and is refused
// with -22. No call crashes, none hangs, and every result is 0, a flag or a
// code that the API documents for it.
#include "tests/orlix/c_api/BusApiTestSupport.h"
#include "tests/orlix/c_api/EveryApiConfiguration.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"
#include "orlix/c_api/Orlix_MotionControl_API.h"
#include "orlix/c_api/Orlix_Pump_API.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace OrxTest {
namespace {

using namespace std::chrono_literals;

using CloseWhileCallingTest = CBusApiTest;

// The same code that handle 0 gets. For a client it means that the configuration of its handle is
// gone and that it has to look its object up again.
constexpr long kStale = -22;

// A call with a handle and the results it may give besides 0 and -22.
struct CCall
{
    const char* name;
    // Functions that take no handle are wrapped to ignore it. The counting ones are mapped to 0
    // for any count from zero up and to -1 below, so that a count of 3 is not mistaken for an
    // unexpected code.
    std::function<long(dev_hdl)> call;
    // A result listed here counts as an answer just as 0 does; -22 must not be listed, since run()
    // handles it before it looks here.
    std::set<long> alsoAllowed;
};

// A device call between an opening and its start finds the bus not connected
// yet: -515 with that text.
bool busNotConnectedYet(long result)
{
    // The text belongs to the calling thread and survives later successes, so the code is tested
    // first, and this must run on the thread that made the call, before its next one.
    return result == -515 && lastError().find("not connected") != std::string::npos;
}

// One client thread's view of one API: how it finds its object by name (0
// while there is none) and what it calls then.
struct CClient
{
    const char* api;
    // Runs at the start of each round, because a handle from before a close is of no use after the
    // next opening.
    std::function<dev_hdl()> lookup;
    std::vector<CCall> calls;
};

template <class Lookup> dev_hdl lookedUp(Lookup&& lookup)
{
    dev_hdl handle = 0;
    // The lookup's own code is dropped: whatever the reason for a failure, the client sees 0 and
    // tries again.
    return lookup(&handle) == 0 ? handle : 0;
}

// The names looked up here must exist in the configuration that everyApiConfiguration() writes. A
// client whose name is missing would get 0 for ever, and the test would fail after waiting 60
// seconds for its answers.
std::vector<CClient> clients()
{
    // Only 1 is listed for the functions that return a flag, because run() accepts 0 for every
    // call.
    const std::set<long> flag = {1};
    return {
        {"bus",
         [] {
             return lookedUp([](dev_hdl* h) {
                 return OXAIO_LookupAnalogIoDeviceByName(const_cast<char*>("Sensors"), h);
             });
         },
         {{"OXB_GetDevName",
           [](dev_hdl h) {
               // The name is copied without a terminating zero when it fills the given size;
               // passing one byte less than the zeroed buffer keeps it terminated.
               char name[32] = {};
               return OXB_GetDevName(h, name, sizeof name - 1);
           },
           {}},
          {"OXB_IsSimulated", [](dev_hdl h) { return OXB_IsSimulated(h); }, flag},
          // A simulated dictionary knows no node: -95.
          {"OXB_GetNodeId", [](dev_hdl h) { return OXB_GetNodeId(h); }, {-95}},
          {"OXB_ReadDevParam",
           [](dev_hdl h) {
               std::uint32_t value = 0;
               return OXB_ReadDevParam(h, 0x20000000u, &value, sizeof value, 0);
           },
           {}},
          {"OXB_ReadEventEx",
           [](dev_hdl) {
               // This call takes events from the queue and needs no handle. A null buffer of size
               // 0 leaves the text out, and -11 means that no event is waiting.
               int32_t id = 0, data = 0, reserved = 0;
               dev_hdl device = 0;
               return OXB_ReadEventEx(&id, &device, &data, &reserved, nullptr, 0);
           },
           {-11}}}},
        {"pump",
         [] { return lookedUp([](dev_hdl* h) { return OXP_LookupPumpByName("Syringe", h); }); },
         {{"OXP_GetPumpName",
           [](dev_hdl h) {
               char name[32] = {};
               return OXP_GetPumpName(h, name, sizeof name - 1);
           },
           {}},
          // A volume beyond what the syringe holds or lacks: -513.
          {"OXP_Aspirate", [](dev_hdl h) { return OXP_Aspirate(h, 0.001, 0.5); }, {-513}},
          {"OXP_Dispense", [](dev_hdl h) { return OXP_Dispense(h, 0.001, 0.5); }, {-513}},
          {"OXP_IsPumping", [](dev_hdl h) { return OXP_IsPumping(h); }, flag},
          {"OXP_GetFillLevel",
           [](dev_hdl h) {
               double level = 0;
               return OXP_GetFillLevel(h, &level);
           },
           {}},
          {"OXP_StopPumping", [](dev_hdl h) { return OXP_StopPumping(h); }, {}},
          {"OXP_GetNoOfPumps", [](dev_hdl) { return OXP_GetNoOfPumps() >= 0 ? 0L : -1L; }, {}}}},
        {"motion",
         [] { return lookedUp([](dev_hdl* h) { return OXA_LookupAxisByName("Drive", h); }); },
         {{"OXA_GetAxisPosIs",
           [](dev_hdl h) {
               double position = 0;
               return OXA_GetAxisPosIs(h, &position);
           },
           {}},
          {"OXA_IsAxisEnabled", [](dev_hdl h) { return OXA_IsAxisEnabled(h); }, flag},
          {"OXA_IsAxisTargetPosReached", [](dev_hdl h) { return OXA_IsAxisTargetPosReached(h); },
           flag},
          {"OXA_GetDefaultPosUnit",
           [](dev_hdl h) {
               int32_t prefix = 0, unit = 0;
               return OXA_GetDefaultPosUnit(h, &prefix, &unit);
           },
           {}},
          {"OXA_StopMoveOfAxis", [](dev_hdl h) { return OXA_StopMoveOfAxis(h); }, {}}}},
        {"controller",
         [] { return lookedUp([](dev_hdl* h) { return OXC_LookupChanByName("Temperature", h); }); },
         {{"OXC_WriteSetPoint", [](dev_hdl h) { return OXC_WriteSetPoint(h, 21.0); }, {}},
          {"OXC_GetSetPoint",
           [](dev_hdl h) {
               double value = 0;
               return OXC_GetSetPoint(h, &value);
           },
           {}},
          {"OXC_ReadActualValue",
           [](dev_hdl h) {
               double value = 0;
               return OXC_ReadActualValue(h, &value);
           },
           {}},
          {"OXC_IsControlLoopEnabled", [](dev_hdl h) { return OXC_IsControlLoopEnabled(h); }, flag},
          {"OXC_GetNoOfControlChannels",
           [](dev_hdl) { return OXC_GetNoOfControlChannels() >= 0 ? 0L : -1L; },
           {}}}},
        {"analog I/O",
         [] { return lookedUp([](dev_hdl* h) { return OXAIO_LookupOutChanByName("Heater", h); }); },
         {{"OXAIO_WriteOutput", [](dev_hdl h) { return OXAIO_WriteOutput(h, 5.0); }, {}},
          {"OXAIO_GetOutputValue",
           [](dev_hdl h) {
               double value = 0;
               return OXAIO_GetOutputValue(h, &value);
           },
           {}},
          {"OXAIO_GetChanName",
           [](dev_hdl h) {
               char name[32] = {};
               return OXAIO_GetChanName(h, name, sizeof name - 1);
           },
           {}},
          {"OXAIO_GetAnalogIoDevice",
           [](dev_hdl h) {
               // The handle of the device is only received here, and no further call is made with
               // it.
               dev_hdl device = 0;
               return OXAIO_GetAnalogIoDevice(h, &device);
           },
           {}}}},
        {"digital I/O",
         [] { return lookedUp([](dev_hdl* h) { return OXDIO_LookupOutChanByName("Stirrer", h); }); },
         {{"OXDIO_WriteOn", [](dev_hdl h) { return OXDIO_WriteOn(h, 1); }, {}},
          {"OXDIO_IsOutputOn", [](dev_hdl h) { return OXDIO_IsOutputOn(h); }, flag},
          {"OXDIO_WriteOn", [](dev_hdl h) { return OXDIO_WriteOn(h, 0); }, {}},
          {"OXDIO_GetChanName",
           [](dev_hdl h) {
               char name[32] = {};
               return OXDIO_GetChanName(h, name, sizeof name - 1);
           },
           {}}}},
    };
}

// Runs one client until told to stop: looks its object up, calls every
// function with the handle until one refuses it as stale, and starts over.
class CClientThread
{
public:
    explicit CClientThread(CClient client) : m_client(std::move(client)), m_thread([this] { run(); }) {}
    ~CClientThread()
    {
        // The flag is read only between rounds, so the thread finishes its current round before
        // the join returns. A call that hung would hold the test up here.
        m_stop = true;
        m_thread.join();
    }
    // The thread holds a pointer to this object, which therefore must stay where it is; the test
    // keeps the clients behind unique_ptr for that reason.
    CClientThread(const CClientThread&) = delete;
    CClientThread& operator=(const CClientThread&) = delete;

    // Calls that the object of an opening answered with 0 or a flag.
    unsigned long answered() const { return m_answered; }

    std::vector<std::string> unexpected() const
    {
        // Returns a copy made under the lock, since the client may still be adding entries while
        // the test reads them.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_unexpected;
    }

private:
    void run()
    {
        while (!m_stop) {
            const dev_hdl handle = m_client.lookup();
            if (handle == 0) {
                std::this_thread::yield();  // between a close and the next open
                continue;
            }
            for (const CCall& call : m_client.calls) {
                const long result = call.call(handle);
                // The rest of the round is skipped because every later call would use the same
                // dead handle; the outer loop then fetches a new one.
                if (result == kStale)
                    break;
                if (result == 0 || call.alsoAllowed.count(result) != 0) {
                    ++m_answered;
                    continue;
                }
                // Neither counted as an answer nor noted as unexpected. The handle is still good,
                // so the round goes on with the next call.
                if (busNotConnectedYet(result))
                    continue;
                // Only this rare path takes the lock, and lastError() is read before the thread
                // makes another call that could replace the text.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_unexpected.push_back(std::string(m_client.api) + " " + call.name + ": "
                                       + std::to_string(result) + " " + lastError());
            }
        }
    }

    const CClient m_client;
    // Written by the test's thread and read by the client; m_answered goes the other way. Both are
    // atomic, so neither needs the mutex.
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned long> m_answered{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_unexpected;
    // Declared last so that it is constructed last: run() starts at once and uses all the members
    // above.
    std::thread m_thread;
};

TEST_F(CloseWhileCallingTest, CallsOfSixThreadsMeetThreeClosesAndOpens)
{
    // Declared before the clients and so destroyed after them; the folder has to last through
    // every reopening.
    CTempDir dir;
    const std::string folder = everyApiConfiguration(dir);
    ASSERT_EQ(OXB_Open(folder.c_str(), nullptr), 0) << lastError();
    ASSERT_EQ(OXB_Start(), 0) << lastError();

    std::vector<std::unique_ptr<CClientThread>> threads;
    // The loop takes the clients by non-const reference so that each can be moved into its thread
    // object, which starts calling immediately.
    for (CClient& client : clients())
        threads.push_back(std::make_unique<CClientThread>(std::move(client)));

    // Every client has called into the opening before it is closed.
    const auto everyClientAnswered = [&threads](const std::vector<unsigned long>& before) {
        // Both vectors are in the order of the clients. A client that stood at 130 has to reach
        // 150 before this turns true.
        for (std::size_t i = 0; i < threads.size(); ++i) {
            if (threads[i]->answered() < before[i] + 20)
                return false;
        }
        return true;
    };
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // Taken anew for each opening; measured from zero, the answers given in earlier cycles
        // would satisfy the wait at once.
        std::vector<unsigned long> before;
        for (const auto& thread : threads)
            before.push_back(thread->answered());
        // The limit turns a hanging call or a lookup that never succeeds into a failed wait.
        ASSERT_TRUE(waitFor([&] { return everyClientAnswered(before); }, 60s));
        // The clients are not paused, so the close meets calls that are under way and handles
        // already looked up.
        ASSERT_EQ(OXB_Close(), 0) << lastError();
        ASSERT_EQ(OXB_Open(folder.c_str(), nullptr), 0) << lastError();
        ASSERT_EQ(OXB_Start(), 0) << lastError();
    }
    std::vector<unsigned long> before;
    for (const auto& thread : threads)
        before.push_back(thread->answered());
    // An EXPECT here, unlike in the loop, so that the configuration is stopped and closed even if
    // the wait fails.
    EXPECT_TRUE(waitFor([&] { return everyClientAnswered(before); }, 60s));

    EXPECT_EQ(OXB_Stop(), 0);
    EXPECT_EQ(OXB_Close(), 0);
    std::vector<std::string> unexpected;
    // The lists live in the client objects, so they are copied out before clear() joins and
    // destroys those.
    for (auto& thread : threads) {
        const std::vector<std::string> found = thread->unexpected();
        unexpected.insert(unexpected.end(), found.begin(), found.end());
    }
    threads.clear();
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " unexpected results, first: "
                                    << (unexpected.empty() ? "" : unexpected.front());
}

} // namespace
} // namespace OrxTest
