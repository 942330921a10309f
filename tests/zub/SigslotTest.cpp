// Signals and slots: delivery, disconnection from either side, copies, and
// the lock order between signals and holders in concurrent use.
#include "zub/Sigslot.h"

#include "tests/support/DeadlockWatchdog.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records every call as text, in order.
template <class Policy>
class Recorder : public sigslot::has_slots<Policy>
{
public:
    explicit Recorder(std::vector<std::string>* log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }

    void onZero() { m_log->push_back(m_name + ":0"); }
    void onOne(int a) { m_log->push_back(m_name + ":1(" + std::to_string(a) + ")"); }
    void onTwo(int a, const std::string& b) { m_log->push_back(m_name + ":2(" + std::to_string(a) + "," + b + ")"); }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

template <class Policy>
class SigslotPolicyTest : public ::testing::Test
{
protected:
    using Holder = Recorder<Policy>;
    std::vector<std::string> log;
};

using Policies = ::testing::Types<sigslot::single_threaded, sigslot::multi_threaded_local>;
TYPED_TEST_SUITE(SigslotPolicyTest, Policies);

TYPED_TEST(SigslotPolicyTest, EmitsToEveryConnectionInOrderWithTheArguments)
{
    using Holder = typename TestFixture::Holder;
    Holder a(&this->log, "a");
    Holder b(&this->log, "b");
    sigslot::signal0<TypeParam> s0;
    sigslot::signal1<int, TypeParam> s1;
    sigslot::signal2<int, const std::string&, TypeParam> s2;

    s0.emit();
    s1.emit(1);
    s2.emit(1, "x");
    EXPECT_TRUE(this->log.empty());
    EXPECT_TRUE(s0.empty());

    s0.connect(&b, &Holder::onZero);
    s0.connect(&a, &Holder::onZero);
    s0.connect(&b, &Holder::onZero);   // a second identical connection is called too
    s1.connect(&a, &Holder::onOne);
    s2.connect(&b, &Holder::onTwo);
    EXPECT_FALSE(s0.empty());

    s0.emit();
    s1.emit(7);
    s2(3, "y");
    EXPECT_EQ(this->log, (std::vector<std::string>{"b:0", "a:0", "b:0", "a:1(7)", "b:2(3,y)"}));
}

TYPED_TEST(SigslotPolicyTest, DestroyingAHolderRemovesItsConnections)
{
    using Holder = typename TestFixture::Holder;
    sigslot::signal1<int, TypeParam> s1;
    sigslot::signal0<TypeParam> s0;
    Holder keep(&this->log, "keep");
    {
        Holder gone(&this->log, "gone");
        s1.connect(&gone, &Holder::onOne);
        s1.connect(&keep, &Holder::onOne);
        s1.connect(&gone, &Holder::onOne);
        s0.connect(&gone, &Holder::onZero);
    }
    s1.emit(5);
    s0.emit();
    EXPECT_EQ(this->log, (std::vector<std::string>{"keep:1(5)"}));
    EXPECT_TRUE(s0.empty());
}

TYPED_TEST(SigslotPolicyTest, DestroyingASignalRemovesItFromItsHolders)
{
    using Holder = typename TestFixture::Holder;
    auto holder = std::make_unique<Holder>(&this->log, "h");
    sigslot::signal0<TypeParam> stays;
    stays.connect(holder.get(), &Holder::onZero);
    {
        auto gone = std::make_unique<sigslot::signal1<int, TypeParam>>();
        gone->connect(holder.get(), &Holder::onOne);
    }
    // The holder no longer knows the destroyed signal: copying it or
    // destroying it must not touch it (the sanitizer would report a use
    // after free).
    Holder copy(*holder);
    stays.emit();
    holder.reset();
    stays.emit();
    EXPECT_EQ(this->log, (std::vector<std::string>{"h:0", "h:0", "h:0"}));
}

TYPED_TEST(SigslotPolicyTest, DisconnectAllFromEitherSide)
{
    using Holder = typename TestFixture::Holder;
    Holder a(&this->log, "a");
    Holder b(&this->log, "b");
    sigslot::signal0<TypeParam> s;
    s.connect(&a, &Holder::onZero);
    s.connect(&b, &Holder::onZero);

    a.disconnect_all();
    s.emit();
    EXPECT_EQ(this->log, (std::vector<std::string>{"b:0"}));

    s.disconnectAll();
    s.emit();
    EXPECT_EQ(this->log.size(), 1u);

    s.connect(&a, &Holder::onZero);
    s.connect(&b, &Holder::onZero);
    s.disconnect(&a);
    s.emit();
    EXPECT_EQ(this->log, (std::vector<std::string>{"b:0", "b:0"}));
}

TYPED_TEST(SigslotPolicyTest, CopiedSignalHasItsOwnConnections)
{
    using Holder = typename TestFixture::Holder;
    Holder a(&this->log, "a");
    auto original = std::make_unique<sigslot::signal1<int, TypeParam>>();
    original->connect(&a, &Holder::onOne);
    sigslot::signal1<int, TypeParam> copy(*original);
    original->emit(1);
    copy.emit(2);
    original.reset();   // the copy keeps its connection
    copy.emit(3);
    {
        Holder b(&this->log, "b");
        copy.connect(&b, &Holder::onOne);
    }
    copy.emit(4);
    EXPECT_EQ(this->log, (std::vector<std::string>{"a:1(1)", "a:1(2)", "a:1(3)", "a:1(4)"}));
}

TYPED_TEST(SigslotPolicyTest, CopiedHolderIsConnectedLikeTheOriginal)
{
    using Holder = typename TestFixture::Holder;
    sigslot::signal0<TypeParam> s;
    auto original = std::make_unique<Holder>(&this->log, "x");
    s.connect(original.get(), &Holder::onZero);
    s.connect(original.get(), &Holder::onZero);
    {
        Holder copy(*original);
        s.emit();
        EXPECT_EQ(this->log.size(), 4u);
    }
    // The copy is gone: only the original's two connections remain.
    s.emit();
    EXPECT_EQ(this->log.size(), 6u);
    original.reset();
    s.emit();
    EXPECT_EQ(this->log.size(), 6u);
    EXPECT_TRUE(s.empty());
}

// A holder whose slot-holder part is not at the start of the object.
class Named
{
public:
    virtual ~Named() = default;
    std::string name;
};

class OffsetHolder : public Named, public sigslot::has_slots<>
{
public:
    std::vector<std::string>* log = nullptr;
    void onOne(int a) { log->push_back(name + ":" + std::to_string(a)); }
};

TEST(Sigslot, CopiedHolderWithAnOffsetBaseIsCalledAsItself)
{
    std::vector<std::string> log;
    sigslot::signal1<int> s;
    OffsetHolder original;
    original.name = "original";
    original.log = &log;
    s.connect(&original, &OffsetHolder::onOne);
    OffsetHolder copy(original);
    copy.name = "copy";
    s.emit(1);
    EXPECT_EQ(log, (std::vector<std::string>{"original:1", "copy:1"}));
}

// Slots that change the signal that is calling them.
template <class Policy>
class SelfEditing : public sigslot::has_slots<Policy>
{
public:
    SelfEditing(sigslot::signal0<Policy>* signal, std::vector<std::string>* log, std::string name)
        : signal(signal)
        , log(log)
        , name(std::move(name))
    {
    }

    sigslot::signal0<Policy>* signal;
    std::vector<std::string>* log;
    std::string name;

    void disconnectMe()
    {
        log->push_back(name);
        signal->disconnect(this);
    }
    void deleteMe()
    {
        log->push_back(name);
        delete this;
    }
    void connectAnother()
    {
        log->push_back(name);
        signal->connect(this, &SelfEditing::plain);
    }
    void plain() { log->push_back(name + "+"); }
    void emitAgainOnce()
    {
        log->push_back(name);
        if (!reemitted) {
            reemitted = true;
            signal->emit();
        }
    }

private:
    bool reemitted = false;
};

TYPED_TEST(SigslotPolicyTest, SlotsMayDisconnectOrDeleteThemselvesWhileCalled)
{
    using Node = SelfEditing<TypeParam>;
    sigslot::signal0<TypeParam> s;
    Node first(&s, &this->log, "first");
    auto* doomed = new Node(&s, &this->log, "doomed");   // deletes itself in its slot
    Node last(&s, &this->log, "last");

    s.connect(&first, &Node::disconnectMe);
    s.connect(doomed, &Node::deleteMe);
    s.connect(doomed, &Node::plain);   // removed with its holder before it is reached
    s.connect(&last, &Node::plain);
    s.emit();
    s.emit();
    EXPECT_EQ(this->log, (std::vector<std::string>{"first", "doomed", "last+", "last+"}));
}

// A slot emits the same signal again, and a slot disconnects itself in that
// inner emission: the outer emission goes on past the removed connection.
TYPED_TEST(SigslotPolicyTest, SlotsMayEmitTheirSignalAgain)
{
    using Node = SelfEditing<TypeParam>;
    sigslot::signal0<TypeParam> s;
    Node again(&s, &this->log, "again");
    Node leaving(&s, &this->log, "leaving");
    Node last(&s, &this->log, "last");
    s.connect(&again, &Node::emitAgainOnce);
    s.connect(&leaving, &Node::disconnectMe);
    s.connect(&last, &Node::plain);
    s.emit();
    EXPECT_EQ(this->log,
              (std::vector<std::string>{"again", "again", "leaving", "last+", "last+"}));
    this->log.clear();
    s.emit();
    EXPECT_EQ(this->log, (std::vector<std::string>{"again", "last+"}));
}

TYPED_TEST(SigslotPolicyTest, ConnectionsMadeDuringAnEmissionStartWithTheNext)
{
    using Node = SelfEditing<TypeParam>;
    sigslot::signal0<TypeParam> s;
    Node n(&s, &this->log, "n");
    s.connect(&n, &Node::connectAnother);
    s.emit();
    EXPECT_EQ(this->log, (std::vector<std::string>{"n"}));
    s.emit();
    EXPECT_EQ(this->log, (std::vector<std::string>{"n", "n", "n+"}));
    s.disconnect(&n);
    s.emit();
    EXPECT_EQ(this->log.size(), 3u);
}

// Concurrency (multi_threaded_local) ----------------------------------------

// A deadlock must fail, not hang.
void runWithDeadlockWatchdog(const std::function<void()>& body)
{
    OrxTest::runWithDeadlockWatchdog("signal/slot operations", body);
}

class Counter : public sigslot::has_slots<>
{
public:
    ~Counter() override
    {
        // Disconnect before the members below go away, so that an emission in
        // another thread never reaches a half-destroyed object.
        disconnect_all();
        alive = false;
    }
    void onOne(int) { calls.fetch_add(1); }
    void checkAlive(int)
    {
        if (!alive)
            calledAfterDestruction.store(true);
    }

    std::atomic<int> calls{0};
    std::atomic<bool> alive{true};
    static std::atomic<bool> calledAfterDestruction;
};

std::atomic<bool> Counter::calledAfterDestruction{false};

// Signals destroyed in one thread while the holders they are connected to are
// destroyed in another: the two destructors take the two kinds of locks in
// opposite order, which must not deadlock and must not leave dangling entries.
TEST(SigslotConcurrency, SignalsAndHoldersDestroyedInTwoThreadsAtOnce)
{
    runWithDeadlockWatchdog([] {
        for (int round = 0; round < 200; ++round) {
            constexpr int kEach = 6;
            std::vector<std::unique_ptr<sigslot::signal1<int>>> signals;
            std::vector<std::unique_ptr<Counter>> holders;
            for (int i = 0; i < kEach; ++i) {
                signals.push_back(std::make_unique<sigslot::signal1<int>>());
                holders.push_back(std::make_unique<Counter>());
            }
            for (auto& s : signals)
                for (auto& h : holders)
                    s->connect(h.get(), &Counter::onOne);
            std::atomic<int> ready{0};
            auto startTogether = [&ready] {
                ready.fetch_add(1);
                while (ready.load() < 2)
                    std::this_thread::yield();
            };
            std::thread killSignals([&] {
                startTogether();
                for (auto& s : signals)
                    s.reset();
            });
            std::thread killHolders([&] {
                startTogether();
                for (auto it = holders.rbegin(); it != holders.rend(); ++it)
                    it->reset();
            });
            killSignals.join();
            killHolders.join();
        }
    });
}

// Connecting and emitting in some threads while a holder drops all its
// connections in another.
TEST(SigslotConcurrency, ConnectEmitAndDisconnectFromBothSidesConcurrently)
{
    runWithDeadlockWatchdog([] {
        Counter holder;
        sigslot::signal1<int> first;
        sigslot::signal1<int> second;
        std::atomic<bool> stop{false};
        std::thread connector([&] {
            for (int i = 0; i < 3000; ++i) {
                first.connect(&holder, &Counter::onOne);
                second.connect(&holder, &Counter::onOne);
                if (i % 3 == 0)
                    first.disconnect(&holder);
                if (i % 5 == 0)
                    second.disconnectAll();
            }
            stop = true;
        });
        std::thread emitter([&] {
            while (!stop) {
                first.emit(1);
                second.emit(2);
            }
        });
        std::thread dropper([&] {
            while (!stop)
                holder.disconnect_all();
        });
        connector.join();
        emitter.join();
        dropper.join();
        holder.disconnect_all();
        const int before = holder.calls.load();
        first.emit(1);
        second.emit(2);
        EXPECT_EQ(holder.calls.load(), before);
        EXPECT_TRUE(first.empty());
        EXPECT_TRUE(second.empty());
    });
}

// A holder destroyed while another thread emits is never called afterwards:
// its disconnection waits for the running emission.
TEST(SigslotConcurrency, HolderDestroyedDuringEmissionsInAnotherThreadIsNeverCalledAfterwards)
{
    Counter::calledAfterDestruction = false;
    runWithDeadlockWatchdog([] {
        sigslot::signal1<int> s;
        std::atomic<bool> stop{false};
        std::thread emitter([&] {
            while (!stop)
                s.emit(0);
        });
        for (int i = 0; i < 2000; ++i) {
            auto holder = std::make_unique<Counter>();
            s.connect(holder.get(), &Counter::checkAlive);
            s.connect(holder.get(), &Counter::onOne);
            if (i % 2 == 0)
                std::this_thread::yield();
        }
        stop = true;
        emitter.join();
        EXPECT_TRUE(s.empty());
    });
    EXPECT_FALSE(Counter::calledAfterDestruction.load());
}

class BusySlot : public sigslot::has_slots<>
{
public:
    ~BusySlot() override { disconnect_all(); }
    // About 50 microseconds of work per call.
    void work(int)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < end) {
        }
        emissions.fetch_add(1);
    }
    std::atomic<long> emissions{0};
};

// A holder destroyed while another thread emits back to back waits for the
// emission under way, not for a stream of them: the emitter lets it in
// before it starts its next emission.
TEST(SigslotConcurrency, HolderDestructionWaitsOnlyForTheEmissionUnderWay)
{
    runWithDeadlockWatchdog([] {
        sigslot::signal1<int> s;
        BusySlot busy;
        s.connect(&busy, &BusySlot::work);
        std::atomic<bool> stop{false};
        std::thread emitter([&] {
            while (!stop)
                s.emit(0);
        });
        std::vector<long> during;
        for (int round = 0; round < 21; ++round) {
            auto holder = std::make_unique<Counter>();
            s.connect(holder.get(), &Counter::onOne);
            if (!OrxTest::waitFor([&] { return holder->calls.load() > 0; })) {
                ADD_FAILURE() << "the emitter never reached the holder";
                break;
            }
            const long before = busy.emissions.load();
            holder.reset();
            during.push_back(busy.emissions.load() - before);
        }
        stop = true;
        emitter.join();
        // The emission under way, one that began before the holder marked the
        // signal, and one in the few steps before that. The median, as on a
        // loaded machine this thread may be preempted in those steps now and
        // then; without the hand-off every round sees dozens or thousands.
        ASSERT_FALSE(during.empty());
        std::sort(during.begin(), during.end());
        EXPECT_LE(during[during.size() / 2], 3);
    });
}

class Plain : public sigslot::has_slots<>
{
public:
    void onOne(int) {}
};

// A slot holder copied in one thread while its signals are destroyed in
// another.
TEST(SigslotConcurrency, HolderCopiedWhileItsSignalsAreDestroyed)
{
    runWithDeadlockWatchdog([] {
        for (int round = 0; round < 200; ++round) {
            Plain original;
            std::vector<std::unique_ptr<sigslot::signal1<int>>> signals;
            for (int i = 0; i < 4; ++i) {
                signals.push_back(std::make_unique<sigslot::signal1<int>>());
                signals.back()->connect(&original, &Plain::onOne);
            }
            std::thread killer([&] { signals.clear(); });
            for (int i = 0; i < 4; ++i) {
                Plain copy(original);
                Plain assigned;
                assigned = original;   // keeps its own (no) connections
                (void)copy;
            }
            killer.join();
        }
    });
}

} // namespace
