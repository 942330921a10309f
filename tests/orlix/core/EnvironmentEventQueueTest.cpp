// Events reach the eventOccurred() listeners or wait in the environment's
// ring of 1024 entries.
#include "orlix/core/Environment.h"

#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>

#include <map>
#include <thread>

using namespace OrxTest;

namespace {

// The helpers are static so that lambdas running in producer threads can call them without a
// fixture object. signal() wraps an id in a CFakeEvent and read() unwraps it again; since -1
// stands for an empty queue, test ids must not be negative.
class EnvironmentEventQueueTest : public CEnvironmentTestBase
{
protected:
    static void signal(int id)
    {
        std::shared_ptr<Orx::CEvent> event = std::make_shared<CFakeEvent>(id);
        environment()->signalEvent(event);
    }

    // Id of the next queued event, -1 when the queue is empty.
    static int read()
    {
        std::shared_ptr<Orx::CEvent> event;
        if (!environment()->readEventQueue(event)) {
            return -1;
        }
        // The cast is unchecked, so read() may be used only while the queue holds nothing but
        // CFakeEvent objects.
        return static_cast<const CFakeEvent&>(*event).id();
    }
};

} // namespace

TEST_F(EnvironmentEventQueueTest, HoldsTheOldest1024EventsAndDropsNewOnesWhenFull)
{
    CLogCapture log("EventLogger");
    for (int id = 0; id < 1024; ++id) {
        signal(id);
    }
    EXPECT_EQ(log.count("Event signaled: Event 0"), 1);
    EXPECT_EQ(log.count("Event signaled: Event 1023"), 1);
    EXPECT_EQ(log.count("Environment event queue full - event lost"), 0);

    signal(1024);
    EXPECT_EQ(log.count("Environment event queue full - event lost"), 1);
    // The lost event gets no "Event signaled" record, and the loss message does not carry its id.
    EXPECT_EQ(log.countContaining("Event 1024"), 0);

    // One read makes room for one more.
    EXPECT_EQ(read(), 0);
    // Event 2000 takes the room freed by event 0, so the loss count stays at 1. The reads that
    // follow give 1 to 1023 and then 2000.
    signal(2000);
    EXPECT_EQ(log.count("Environment event queue full - event lost"), 1);
    for (int id = 1; id < 1024; ++id) {
        ASSERT_EQ(read(), id);
    }
    EXPECT_EQ(read(), 2000);
    EXPECT_EQ(read(), -1);
}

TEST_F(EnvironmentEventQueueTest, StaysFirstInFirstOutAcrossTheWrap)
{
    // In total 2800 events pass through. The second round carries ids 700 to 1399 and so crosses
    // the end of the ring; the third, 1400 to 2099, crosses it again. At most 700 wait at a time,
    // so none is lost.
    int next = 0;
    int expected = 0;
    // Several rounds of 700 in, 700 out move the indices past entry 1023.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 700; ++i) {
            signal(next++);
        }
        for (int i = 0; i < 700; ++i) {
            ASSERT_EQ(read(), expected++);
        }
    }
    EXPECT_EQ(read(), -1);
}

TEST_F(EnvironmentEventQueueTest, EmptyQueueLeavesTheVariableAsItWas)
{
    std::shared_ptr<Orx::CEvent> event = std::make_shared<CFakeEvent>(7);
    // The variable starts with an event in it, because a null one could not show whether a failed
    // read resets it.
    const Orx::CEvent* before = event.get();
    EXPECT_FALSE(environment()->readEventQueue(event));
    EXPECT_EQ(event.get(), before);
}

TEST_F(EnvironmentEventQueueTest, ListenersTakeEventsFromTheQueueWhileConnected)
{
    // Signalled before anyone listens, so it goes into the ring. Connecting a listener later does
    // not deliver it; it is still there for the first read() below.
    signal(1);
    std::vector<int> heard;
    auto connection =
        environment()->eventOccurred().connect([&](std::shared_ptr<Orx::CEvent> event) {
            heard.push_back(static_cast<const CFakeEvent&>(*event).id());
        });
    CLogCapture log("EventLogger");
    signal(2);
    signal(3);
    EXPECT_TRUE(log.messages().empty());

    connection.disconnect();
    // With the listener gone, events are queued again, and 4 lines up behind 1.
    signal(4);

    EXPECT_THAT(heard, ::testing::ElementsAre(2, 3));
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(read(), 4);
    EXPECT_EQ(read(), -1);
}

TEST_F(EnvironmentEventQueueTest, ListenerExceptionReachesTheProducer)
{
    environment()->eventOccurred().connect(
        [](std::shared_ptr<Orx::CEvent>) { throw std::runtime_error("listener failed"); });
    EXPECT_THROW(signal(1), std::runtime_error);
    // The event whose listener threw is not queued as a substitute for delivery.
    EXPECT_EQ(read(), -1);
}

TEST_F(EnvironmentEventQueueTest, NullEventIsDroppedWithAWarning)
{
    CLogCapture log("EventLogger");
    std::shared_ptr<Orx::CEvent> nothing;
    environment()->signalEvent(nothing);
    EXPECT_EQ(log.count("Null event signaled - ignored"), 1);
    EXPECT_EQ(read(), -1);
}

TEST_F(EnvironmentEventQueueTest, EventsOutliveReconfigurationAndDieWithTheEnvironment)
{
    auto event = std::make_shared<CFakeEvent>(5);
    std::weak_ptr<Orx::CEvent> watch = event;
    {
        // The inner scope and the reset() below give up the test's own references, so the weak
        // pointer tells whether the queue still holds the event.
        std::shared_ptr<Orx::CEvent> signalled = event;
        environment()->signalEvent(signalled);
    }
    event.reset();
    boost::property_tree::ptree tree = orlixTree("");
    environment()->initializeFromTree(tree);
    environment()->connect();
    environment()->disconnect();
    EXPECT_FALSE(watch.expired());

    environment()->shutdown();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(read(), -1);
}

TEST_F(EnvironmentEventQueueTest, ConcurrentProducersKeepTheirOwnOrder)
{
    constexpr int Producers = 4;
    constexpr int PerProducer = 200; // 800 in all: the ring never fills
    // The environment exists before any producer runs, as in the system.
    environment();
    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; ++p) {
        threads.emplace_back([p] {
            for (int i = 0; i < PerProducer; ++i) {
                // The id carries producer and position: producer 2 at i = 37 signals 2037, which
                // the check splits into 2037 / 1000 = 2 and 2037 % 1000 = 37. PerProducer must
                // therefore stay at or below 1000.
                signal(p * 1000 + i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::map<int, int> nextOfProducer;
    int total = 0;
    // Reading starts after the joins, so -1 means that all is read and not that a producer is
    // slow. The producers may interleave freely; a map entry starts at 0 and counts up for its own
    // producer.
    for (int id = read(); id != -1; id = read()) {
        EXPECT_EQ(id % 1000, nextOfProducer[id / 1000]++) << id;
        ++total;
    }
    EXPECT_EQ(total, Producers * PerProducer);
}
