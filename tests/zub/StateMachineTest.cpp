// Tests of the small finite-state machine: transition order, common-parent
// transitions, history, events, the queue, finished-transitions and the
// asynchronous mode.
#include "zub/State.h"
#include "zub/StateMachine.h"
#include "zub/Transition.h"

#include <gtest/gtest.h>

#include "tests/support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Zub::CAbstractState;
using Zub::CFinalState;
using Zub::CHistoryState;
using Zub::CState;
using Zub::CStateMachine;
using Zub::CTransition;

namespace {

using Trace = std::vector<std::string>;

using OrxTest::waitFor;

// Thread-safe record of hooks, signals and log lines.
class CRecorder : public sigslot::has_slots<>
{
public:
    // An asynchronous machine's thread emits into it.
    ~CRecorder() override { disconnect_all(); }
    // The test's thread and an asynchronous machine's thread can both append, so each push is made
    // under the lock.
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    // Swaps the record out under the lock, so a line added meanwhile by another thread lands in
    // this trace or in the next, never in both. Tests also call it just to drop the lines of their
    // set-up.
    Trace take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Trace lines;
        lines.swap(m_lines);
        return lines;
    }
    Trace lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // Counts whole-line matches and leaves the record as it is, so waitFor can poll it while the
    // machine's thread keeps adding lines.
    int count(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto& l : m_lines)
            n += l == line ? 1 : 0;
        return n;
    }

    // The prefixes tell signals from virtual hooks: "entered:S1" comes from the signal,
    // "onEntry:S1" from the override in CRecState. A trace can therefore show the order of the
    // two.
    void onEntered(CAbstractState* s) { add("entered:" + s->name()); }
    void onExited(CAbstractState* s) { add("exited:" + s->name()); }
    void onProcessing(CAbstractState* s) { add("processing:" + s->name()); }
    void onFinished(CAbstractState* s) { add("finished:" + s->name()); }
    void onTriggered(CTransition* t) { add("triggered:" + t->name()); }
    void onStateEntered(CAbstractState* s) { add("stateEntered:" + s->name()); }
    void onStarted(CStateMachine*) { add("started"); }
    void onLog(const std::string& text) { add("log:" + text); }

    // Connects only the signals a state emits on entry, exit and processing. Tests that need
    // finished, triggered, started or stateEntered connect those themselves.
    void watch(CAbstractState* s)
    {
        s->entered.connect(this, &CRecorder::onEntered);
        s->exited.connect(this, &CRecorder::onExited);
        s->processing.connect(this, &CRecorder::onProcessing);
    }

private:
    // Mutable so that the const readers can take the lock too.
    mutable std::mutex m_mutex;
    Trace m_lines;
};

// A composite state that records its hooks.
class CRecState : public CState
{
public:
    // The state keeps a reference to the recorder, so the recorder has to outlive it. The tests
    // declare the recorder before the machine, which makes it the later of the two to be
    // destroyed.
    CRecState(const std::string& name, CState* parent, CRecorder& recorder)
        : CState(name, parent), m_recorder(recorder)
    {
        recorder.watch(this);
    }
    std::function<void()> onEntryAction;
    // Set by whichever thread runs the exit hook and not guarded by a lock, so read it only after
    // stop() has returned.
    std::thread::id exitThread;

protected:
    void onEntry() override
    {
        // Recorded ahead of the base hook, so that this line precedes anything the base call does
        // or logs.
        m_recorder.add("onEntry:" + name());
        if (onEntryAction)
            onEntryAction();
        CState::onEntry();
    }
    void onExit() override
    {
        // A parent's line comes before its child's although the child's exit completes first. For
        // A containing A1 the order is onExit:A, onExit:A1, exited:A1, exited:A.
        m_recorder.add("onExit:" + name());
        exitThread = std::this_thread::get_id();
        CState::onExit();
    }
    void onProcessing() override
    {
        m_recorder.add("onProcessing:" + name());
        CState::onProcessing();
    }

private:
    CRecorder& m_recorder;
};

// A transition with a recorded action, optionally blocking.
class CRecTransition : public CTransition
{
public:
    // The source is dereferenced here and must not be null. The target is set before the source
    // receives the transition, so the state never holds one that is half set up.
    CRecTransition(CState* source, CAbstractState* target, const std::string& name, CRecorder& recorder)
        : CTransition(source, name), m_recorder(recorder)
    {
        setTargetState(target);
        source->addTransition(this);
        triggered.connect(&recorder, &CRecorder::onTriggered);
    }
    // Runs on the thread that carries out the transition, so what it captures must outlive the
    // machine's use of it and be safe to share with the test's thread.
    std::function<void()> action;
    using CTransition::trigger;

protected:
    // Called after the source has been left and before the target is entered. An action that
    // blocks therefore holds the machine between two states.
    void onTransition() override
    {
        m_recorder.add("onTransition:" + name());
        if (action)
            action();
    }

private:
    CRecorder& m_recorder;
};

// The callback stores the recorder's address, so the recorder must live for as long as the machine
// may log.
cb::Callback1<void, const std::string&> logTo(CRecorder& recorder)
{
    return cb::Callback1<void, const std::string&>(&recorder, &CRecorder::onLog);
}

} // namespace

// Source and target are the same state, yet it is left completely and entered again: exit, action,
// triggered signal, entry.
TEST(StateMachineTest, SelfTransitionExitsAndReentersInOrder)
{
    CRecorder rec;
    CStateMachine fsm;
    auto* s1 = new CRecState("S1", &fsm, rec);
    fsm.setInitialState(s1);
    auto* again = new CRecTransition(s1, s1, "again", rec);
    fsm.start();
    // Checks the first entry and also empties the record, so the next trace holds the transition
    // alone.
    EXPECT_EQ(rec.take(), (Trace{"entered:S1", "onEntry:S1"}));

    again->trigger(Zub::TriggerImmediately);
    EXPECT_EQ(rec.take(), (Trace{"onExit:S1", "exited:S1", "onTransition:again", "triggered:again",
                                 "entered:S1", "onEntry:S1"}));
    EXPECT_TRUE(s1->isActive());
    EXPECT_EQ(fsm.activeChild(), s1);
}

TEST(StateMachineTest, QueuedTriggerWaitsForProcessAndOtherModesRunAtOnce)
{
    CRecorder rec;
    CStateMachine fsm;
    auto* s1 = new CState("S1", &fsm);
    auto* s2 = new CState("S2", &fsm);
    fsm.setInitialState(s1);
    auto* there = new CRecTransition(s1, s2, "there", rec);
    auto* back = new CRecTransition(s2, s1, "back", rec);
    fsm.start();

    there->trigger(Zub::TriggerQueued);
    EXPECT_TRUE(s1->isActive());   // a synchronous machine runs it at the next pass
    fsm.process();
    EXPECT_TRUE(s2->isActive());

    back->trigger(static_cast<Zub::eTriggerMode>(2));   // anything but 1: at once
    EXPECT_TRUE(s1->isActive());
    // The record was not emptied in between, so this one trace covers both the queued and the
    // immediate run.
    EXPECT_EQ(rec.take(), (Trace{"onTransition:there", "triggered:there", "onTransition:back",
                                 "triggered:back"}));
}

// The machine holds A with A1, and B with B1 and B2, where B2 holds B21. From A1 to B21 the
// nearest common parent is the machine itself, so A1 and A are left, B, B2 and B21 are entered,
// and the machine stays active.
TEST(StateMachineTest, TransitionExitsAndEntersUpToTheCommonParent)
{
    CRecorder rec;
    CStateMachine fsm;
    fsm.setLogMessageCallback(logTo(rec));
    auto* a = new CRecState("A", &fsm, rec);
    auto* a1 = new CRecState("A1", a, rec);
    auto* b = new CRecState("B", &fsm, rec);
    auto* b1 = new CRecState("B1", b, rec);
    auto* b2 = new CRecState("B2", b, rec);
    auto* b21 = new CRecState("B21", b2, rec);
    fsm.setInitialState(a);
    a->setInitialState(a1);
    // B1 is B's initial state on purpose: a transition aimed deeper into B must follow the path to
    // its target and pass over B1.
    b->setInitialState(b1);
    auto* go = new CRecTransition(a1, b21, "go", rec);
    fsm.start();
    rec.take();

    go->trigger(Zub::TriggerImmediately);
    // The transition is logged before any state is left. Exits complete from the inside out,
    // entries run from the outside in, and the action sits between the two halves.
    EXPECT_EQ(rec.take(),
              (Trace{"log:A1 ---[go::onTransition()]---> B21", "onExit:A", "onExit:A1", "log:A1::onExit",
                     "exited:A1", "log:A::onExit", "exited:A", "onTransition:go", "triggered:go",
                     "entered:B", "onEntry:B", "log:B::onEntry", "entered:B2", "onEntry:B2",
                     "log:B2::onEntry", "entered:B21", "onEntry:B21", "log:B21::onEntry"}));
    EXPECT_FALSE(a->isActive());
    EXPECT_FALSE(a1->isActive());
    EXPECT_FALSE(b1->isActive());
    EXPECT_TRUE(b->isActive() && b2->isActive() && b21->isActive());
    EXPECT_EQ(fsm.activeChild(), b);
    EXPECT_EQ(b->activeChild(), b2);
}

TEST(StateMachineTest, StateEnteredAndStartedSignals)
{
    CRecorder rec;
    CStateMachine fsm;
    fsm.stateEntered.connect(&rec, &CRecorder::onStateEntered);
    fsm.started.connect(&rec, &CRecorder::onStarted);
    auto* a = new CState("A", &fsm);
    new CState("A1", a);
    // The child was created without keeping its pointer. It is A's only child, so index 0 is A1.
    a->setInitialState(a->children()[0]);
    fsm.setInitialState(a);
    // Entering A also enters A1. The stateEntered signals come inner state first, the reverse of
    // the entered signals, which run from outer to inner.
    fsm.start();
    // Inner states finish their entry first.
    EXPECT_EQ(rec.take(), (Trace{"stateEntered:A1", "stateEntered:A", "started"}));

    fsm.start();   // already running: nothing is entered twice
    EXPECT_TRUE(rec.take().empty());
}

// Both transitions are registered for event 7. One post moves S1 to S2, and since S2 is then
// active its own transition runs as well, reaching S3 within the same call.
TEST(StateMachineTest, OneEventCanRunAChainOfTransitions)
{
    CRecorder rec;
    CStateMachine fsm;
    auto* s1 = new CState("S1", &fsm);
    auto* s2 = new CState("S2", &fsm);
    auto* s3 = new CState("S3", &fsm);
    fsm.setInitialState(s1);
    CTransition* t12 = s1->addEventTransitionTo(s2, 7, "t12");
    // Asserted rather than expected, because the pointer is dereferenced below.
    ASSERT_NE(t12, nullptr);
    s2->addEventTransitionTo(s3, 7, "t23");
    fsm.registerEventTransiton(7, t12);   // a second registration is ignored
    t12->triggered.connect(&rec, &CRecorder::onTriggered);
    fsm.start();

    fsm.postEvent(7, Zub::SynchronousProcessing);
    EXPECT_TRUE(s3->isActive());
    EXPECT_FALSE(s1->isActive() || s2->isActive());
    EXPECT_EQ(rec.count("triggered:t12"), 1);

    fsm.postEvent(200, Zub::SynchronousProcessing);   // nothing registered: ignored
    EXPECT_TRUE(s3->isActive());
}

// The expected sizes are the larger of 255 and the event number plus 16. Event 239 gives 239 + 16
// = 255 and fits, 240 gives 256 and 250 gives 266, while 10 would need only 26 and the size stays
// at 255.
TEST(StateMachineTest, EventTableGrowth)
{
    struct Case
    {
        unsigned char event;
        std::size_t size;
    };
    // Each case gets a fresh machine; on a shared one the 266 entries of the first case could hide
    // the 255 expected of the second.
    for (const Case& c : {Case{250, 266}, Case{10, 255}, Case{239, 255}, Case{240, 256}}) {
        CStateMachine fsm;
        auto* s = new CState("S", &fsm);
        s->addEventTransitionTo(s, c.event, "t");
        // The cast makes a failure message show the event as a number; an unsigned char would be
        // printed as a character.
        EXPECT_EQ(fsm.eventTableSize(), c.size) << int(c.event);
    }

    CState orphan("orphan");
    EXPECT_EQ(orphan.addEventTransitionTo(&orphan, 1, "t"), nullptr);   // no machine: nothing
}

TEST(StateMachineTest, TransitionsThatCannotRunAreLogged)
{
    CRecorder rec;
    CStateMachine fsm;
    fsm.setLogMessageCallback(logTo(rec));
    auto* s1 = new CState("S1", &fsm);
    auto* s2 = new CState("S2", &fsm);
    fsm.setInitialState(s1);
    fsm.start();
    rec.take();
    // A null target is accepted when the transition is made and refused only when it is triggered.
    CTransition* noTarget = s1->addTransitionTo(nullptr, "noTarget");
    // S2 is never entered, so this transition has a target but no active source.
    CTransition* inactive = s2->addTransitionTo(s1, "inactive");
    noTarget->trigger(Zub::TriggerImmediately);
    inactive->trigger(Zub::TriggerImmediately);
    // State changes are logged through the same callback, so a trace of exactly these two lines
    // shows that both refusals came before any state was left.
    EXPECT_EQ(rec.take(), (Trace{"log:noTarget::doTrigger(): No target state!!!",
                                 "log:inactive::doTrigger(): source state not active!!!"}));
    EXPECT_TRUE(s1->isActive());
}

TEST(StateMachineTest, SynchronousQueueHoldsSixtyFourEntriesAndLogsTheRest)
{
    CRecorder rec;
    CStateMachine fsm;
    fsm.setLogMessageCallback(logTo(rec));
    auto* s = new CState("S", &fsm);
    fsm.setInitialState(s);
    // A self-transition leaves S active afterwards, so each queued event finds its source active
    // and can be counted.
    auto* self = new CRecTransition(s, s, "self", rec);
    fsm.registerEventTransiton(3, self);
    fsm.start();
    rec.take();

    // The mode passed to postEvent() decides about queueing here: even on a synchronous machine
    // this value stores the event for a later process().
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(fsm.postEvent(3, Zub::AsynchronousProcessing)) << i;
    // No 100 ms wait on a synchronous machine: fifty refused puts together
    // stay far below the 5 s that waits would take, with room for a loaded
    // machine that stalls this process.
    const auto before = Clock::now();
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(fsm.postEvent(3, Zub::AsynchronousProcessing)) << i;
    EXPECT_LT(Clock::now() - before, 2500ms);
    EXPECT_EQ(rec.count("log:Statemachine::postEvent(): queue full, event 3 dropped"), 50);
    EXPECT_EQ(rec.count("onTransition:self"), 0);   // nothing runs before process()

    fsm.process();
    // One call to process() empties the whole queue. The count is 64 and not 114, so the fifty
    // refused posts left nothing behind.
    EXPECT_EQ(rec.count("onTransition:self"), 64);
    // Draining has made room, so a post is accepted again.
    EXPECT_TRUE(fsm.postEvent(3, Zub::AsynchronousProcessing));
}

TEST(StateMachineTest, AsynchronousQueueWaitsBeforeGivingUp)
{
    CRecorder rec;
    CStateMachine fsm(Zub::AsynchronousProcessing);
    auto* s = new CState("S", &fsm);
    fsm.setInitialState(s);
    // The action captures these locals by reference and runs on the machine's thread, so that
    // thread must have ended before they go out of scope. The stop() at the end sees to that.
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> busy{false};
    auto* block = new CRecTransition(s, s, "block", rec);
    // Keeps the machine's thread inside event 1, so that nothing takes entries from the queue
    // while the test fills it.
    block->action = [&] {
        busy = true;
        std::unique_lock<std::mutex> lock(mutex);
        // The time limit ends the wait even if release is never set.
        cv.wait_for(lock, 10s, [&] { return release; });
    };
    fsm.registerEventTransiton(1, block);
    fsm.start();
    ASSERT_TRUE(fsm.postEvent(1, Zub::AsynchronousProcessing));
    // Event 1 must have left the queue before it is filled, or it would take one of the 64 places
    // and the last post of the loop could fail.
    ASSERT_TRUE(waitFor([&] { return busy.load(); }));

    // No transition is registered for event 2, so these entries only fill places and do nothing
    // once the thread gets to them.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(fsm.postEvent(2, Zub::AsynchronousProcessing)) << i;
    const auto before = Clock::now();
    EXPECT_FALSE(fsm.postEvent(2, Zub::AsynchronousProcessing));
    // The wait is meant to be 100 ms; the bound leaves 5 ms for timer tolerance.
    EXPECT_GE(Clock::now() - before, 95ms);

    {
        // Changing the flag under the mutex keeps the notification from slipping in between the
        // waiter's check of the flag and its going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    cv.notify_all();
    fsm.stop();
}

TEST(StateMachineTest, FinishedTransitionRunsThroughTheQueue)
{
    CRecorder rec;
    CStateMachine fsm;
    auto* p = new CState("P", &fsm);
    auto* p1 = new CState("P1", p);
    auto* done = new CFinalState("Done", p);
    auto* q = new CState("Q", &fsm);
    fsm.setInitialState(p);
    p->setInitialState(p1);
    p->finished.connect(&rec, &CRecorder::onFinished);
    CTransition* next = p->addFinishedTransitionTo(q);
    // The name is made from the source state's name followed by "Finished".
    EXPECT_EQ(next->name(), "PFinished");
    CTransition* finish = p1->addTransitionTo(done, "finish");
    fsm.start();

    // Entering the final state emits finished for P at once, but the transition to Q is only
    // queued. P therefore stays active, though finished, until process() runs.
    finish->trigger(Zub::TriggerImmediately);
    EXPECT_EQ(rec.take(), (Trace{"finished:P"}));
    EXPECT_TRUE(p->isFinished());
    EXPECT_TRUE(p->isActive());   // waits for the next processing pass
    fsm.process();
    EXPECT_TRUE(q->isActive());
    EXPECT_FALSE(p->isActive() || done->isActive());
}

TEST(StateMachineTest, HistoryStateRestoresTheLastActiveChild)
{
    CRecorder rec;
    CStateMachine fsm;
    fsm.setLogMessageCallback(logTo(rec));
    auto* h = new CState("H", &fsm);
    auto* x = new CState("X", h);
    auto* y = new CState("Y", h);
    auto* other = new CState("Other", &fsm);
    CHistoryState* history = h->addHistoryState();
    EXPECT_EQ(history->name(), "H_History");
    // Adding the history state also makes it H's initial state, which is how a plain entry into H
    // comes to restore the earlier child.
    EXPECT_EQ(h->initialState(), history);
    EXPECT_EQ(h->historyState(), history);
    EXPECT_EQ(h->children().size(), 2u);   // the history state is no child
    history->setDefaultState(x);
    fsm.setInitialState(h);

    CTransition* xy = x->addTransitionTo(y, "xy");
    // The source is H, not the child active inside it, so this transition can leave the group from
    // X or from Y.
    CTransition* out = h->addTransitionTo(other, "out");
    CTransition* back = other->addTransitionTo(h, "back");

    fsm.start();
    EXPECT_TRUE(x->isActive());   // first entry: the default state

    xy->trigger(Zub::TriggerImmediately);
    out->trigger(Zub::TriggerImmediately);
    EXPECT_FALSE(y->isActive());
    // The target is H itself. The history recorded Y when H was left, so Y is entered and not the
    // default X.
    back->trigger(Zub::TriggerImmediately);
    EXPECT_TRUE(y->isActive());
    EXPECT_FALSE(x->isActive());

    // History survives a stop and start of the machine.
    fsm.stop();
    EXPECT_FALSE(h->isActive() || y->isActive());
    fsm.start();
    EXPECT_TRUE(y->isActive());

    rec.take();
    // Has no parent and so lies outside H, which makes it unacceptable as a default.
    CState elsewhere("Elsewhere");
    history->setDefaultState(&elsewhere);   // not in the group: refused and logged
    history->setDefaultState(history);      // never itself
    EXPECT_EQ(history->defaultState(), x);
    const Trace lines = rec.take();
    // One log line for each refused call. The assertion guards the indexing below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Elsewhere"), std::string::npos);
    // The spaces around the letter match the group's name as a word of its own; the H in
    // "H_History" would not satisfy this.
    EXPECT_NE(lines[0].find(" H "), std::string::npos);
}

TEST(StateMachineTest, ParallelModeOnTheMachineClearsItsInitialState)
{
    CRecorder rec;
    CStateMachine fsm;
    fsm.started.connect(&rec, &CRecorder::onStarted);
    auto* s = new CState("S", &fsm);
    fsm.setInitialState(s);
    // The order matters: the initial state is set first, and switching the mode then clears it.
    // With none left, start() enters no state and does not emit started.
    fsm.setChildMode(Zub::ParallelChildren);
    EXPECT_EQ(fsm.initialState(), nullptr);
    fsm.start();
    EXPECT_FALSE(s->isActive());
    EXPECT_TRUE(rec.take().empty());
    fsm.stop();   // no active child: nothing
}

TEST(StateMachineTest, FinishedRules)
{
    CState parallelEmpty("parallelEmpty");
    parallelEmpty.setChildMode(Zub::ParallelChildren);
    // With no regions there is nothing left to finish, so an empty parallel state counts as
    // finished. An exclusive state needs a final child to be active, which an empty one cannot
    // have.
    EXPECT_TRUE(parallelEmpty.isFinished());
    CState exclusiveEmpty("exclusiveEmpty");
    EXPECT_FALSE(exclusiveEmpty.isFinished());

    // Two parallel regions: the parent finishes when both have.
    CRecorder rec;
    CStateMachine fsm;
    auto* both = new CState("Both", &fsm);
    both->setChildMode(Zub::ParallelChildren);
    both->finished.connect(&rec, &CRecorder::onFinished);
    auto* left = new CState("Left", both);
    auto* right = new CState("Right", both);
    auto* leftWork = new CState("LeftWork", left);
    auto* leftDone = new CFinalState("LeftDone", left);
    auto* rightWork = new CState("RightWork", right);
    auto* rightDone = new CFinalState("RightDone", right);
    left->setInitialState(leftWork);
    right->setInitialState(rightWork);
    fsm.setInitialState(both);
    // Entering the parallel state enters both regions, and each goes on to its own initial state.
    fsm.start();
    EXPECT_TRUE(leftWork->isActive() && rightWork->isActive());

    // Transitions may be added while the machine runs. This one finishes the left region only, one
    // of two, so the parent must neither be finished nor emit the signal yet.
    leftWork->addTransitionTo(leftDone, "l")->trigger(Zub::TriggerImmediately);
    EXPECT_TRUE(left->isFinished());
    EXPECT_FALSE(both->isFinished());
    EXPECT_EQ(rec.count("finished:Both"), 0);
    rightWork->addTransitionTo(rightDone, "r")->trigger(Zub::TriggerImmediately);
    EXPECT_TRUE(both->isFinished());
    EXPECT_EQ(rec.count("finished:Both"), 1);
}

TEST(StateMachineTest, ProcessingStepReachesActiveStatesWithDoActivity)
{
    CRecorder rec;
    CStateMachine fsm;
    auto* p = new CRecState("P", &fsm, rec);
    auto* p1 = new CRecState("P1", p, rec);
    p->setInitialState(p1);
    fsm.setInitialState(p);
    fsm.start();
    rec.take();
    fsm.process();
    // The onProcessing hook reaches the active states from outer to inner without any enabling;
    // only the processing signal depends on enableDoActivity().
    EXPECT_EQ(rec.take(), (Trace{"onProcessing:P", "onProcessing:P1"}));
    // Enabled for P1 alone, so the next pass adds one signal, after P1's own hook, and none for P.
    p1->enableDoActivity(true);
    fsm.process();
    EXPECT_EQ(rec.take(), (Trace{"onProcessing:P", "onProcessing:P1", "processing:P1"}));
}

TEST(StateMachineTest, TreeQueries)
{
    CStateMachine fsm;
    auto* a = new CState("A", &fsm);
    auto* a1 = new CState("A1", a);
    auto* a11 = new CState("A11", a1);
    auto* b = new CState("B", &fsm);
    CState outside("Outside");
    // Declared after its parent and so destroyed before it, which takes it out of the parent's
    // children before the parent deletes those it still has.
    CState outsideChild("OutsideChild", &outside);
    auto* outsideLeaf = new CState("OutsideLeaf", &outsideChild);

    EXPECT_EQ(fsm.hierarchyLevel(), 0);
    EXPECT_EQ(a->hierarchyLevel(), 1);
    // The level counts the steps up to the root: A11, A1, A and then the machine at level 0. The
    // same rule applies in a tree without a machine.
    EXPECT_EQ(a11->hierarchyLevel(), 3);
    EXPECT_EQ(outsideLeaf->hierarchyLevel(), 2);
    EXPECT_EQ(a11->machine(), &fsm);
    EXPECT_EQ(fsm.machine(), nullptr);
    // The root of this tree is a plain state, so the way up ends without finding a machine.
    EXPECT_EQ(outsideLeaf->machine(), nullptr);

    // Level 0 is the direct parent and -1 the state itself. From A11, level 1 is A, level 2 the
    // machine, and level 3 goes past the root and gives null.
    EXPECT_EQ(a11->parentAtLevel(-1), a11);
    EXPECT_EQ(a11->parentAtLevel(0), a1);
    EXPECT_EQ(a11->parentAtLevel(2), &fsm);
    EXPECT_EQ(a11->parentAtLevel(3), nullptr);

    // A state counts as its own common parent, and an ancestor is the common parent of itself and
    // its descendant, whichever of the two is asked. Separate trees have none.
    EXPECT_EQ(a11->commonParentState(a11), a11);
    EXPECT_EQ(a11->commonParentState(a), a);
    EXPECT_EQ(a->commonParentState(a11), a);
    EXPECT_EQ(a11->commonParentState(b), &fsm);
    EXPECT_EQ(a11->commonParentState(outsideLeaf), nullptr);
    EXPECT_EQ(a11->commonParentState(nullptr), nullptr);
}

TEST(StateMachineTest, TransitionIntoTheSourceReentersTheSource)
{
    CRecorder rec;
    CStateMachine fsm;
    auto* p = new CRecState("P", &fsm, rec);
    auto* p1 = new CRecState("P1", p, rec);
    auto* p2 = new CRecState("P2", p, rec);
    p->setInitialState(p1);
    fsm.setInitialState(p);
    // The source encloses the target. P is still left and entered again, and the explicit target
    // P2 takes precedence over the initial child P1.
    auto* down = new CRecTransition(p, p2, "down", rec);
    auto* up = new CRecTransition(p2, p, "up", rec);
    fsm.start();
    rec.take();

    down->trigger(Zub::TriggerImmediately);
    EXPECT_EQ(rec.take(), (Trace{"onExit:P", "onExit:P1", "exited:P1", "exited:P", "onTransition:down",
                                 "triggered:down", "entered:P", "onEntry:P", "entered:P2",
                                 "onEntry:P2"}));
    EXPECT_TRUE(p->isActive() && p2->isActive());

    up->trigger(Zub::TriggerImmediately);   // to the enclosing state: it starts over
    EXPECT_TRUE(p->isActive() && p1->isActive());
    EXPECT_FALSE(p2->isActive());
}

TEST(StateMachineTest, DeletedStatesAndTransitionsLeaveTheMachine)
{
    CRecorder rec;
    CStateMachine fsm;
    auto* s1 = new CState("S1", &fsm);
    auto* s2 = new CState("S2", &fsm);
    fsm.setInitialState(s1);
    auto* gone = new CRecTransition(s1, s2, "gone", rec);
    fsm.registerEventTransiton(4, gone);
    // Deletion has to clear the entry in the event table too, or the post below would reach a
    // destroyed object.
    delete gone;
    fsm.start();
    fsm.postEvent(4, Zub::SynchronousProcessing);
    EXPECT_TRUE(s1->isActive());
    EXPECT_EQ(rec.count("onTransition:gone"), 0);

    // A state deleted directly takes itself off its parent's list, so the machine does not delete
    // it a second time at the end.
    delete s2;
    EXPECT_EQ(fsm.children().size(), 1u);
}

TEST(StateMachineTest, LogLinesAreCutTo127Characters)
{
    CRecorder rec;
    CStateMachine fsm;
    fsm.setLogMessageCallback(logTo(rec));
    const std::string longText(300, 'x');
    fsm.logMessage("%s", longText.c_str());
    const Trace lines = rec.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "log:" + std::string(127, 'x'));

    // An empty callback switches logging off.
    fsm.setLogMessageCallback(cb::Callback1<void, const std::string&>());
    fsm.logMessage("%s", "quiet");
    EXPECT_TRUE(rec.take().empty());
}

TEST(StateMachineTest, AsynchronousMachineRunsOnItsOwnThread)
{
    CRecorder rec;
    CStateMachine fsm(Zub::AsynchronousProcessing);
    auto* s1 = new CRecState("S1", &fsm, rec);
    auto* s2 = new CRecState("S2", &fsm, rec);
    fsm.setInitialState(s1);
    auto* go = new CRecTransition(s1, s2, "go", rec);
    const auto testThread = std::this_thread::get_id();
    // Atomic because the action writes it on the machine's thread while the test reads it on its
    // own.
    std::atomic<bool> onOtherThread{false};
    go->action = [&] { onOtherThread = std::this_thread::get_id() != testThread; };
    fsm.registerEventTransiton(9, go);
    s2->enableDoActivity(true);
    fsm.start();

    ASSERT_TRUE(fsm.postEvent(9, Zub::AsynchronousProcessing));
    // The states belong to the machine thread now: watch them through signals.
    ASSERT_TRUE(waitFor([&] { return rec.count("onEntry:S2") == 1; }));
    EXPECT_TRUE(onOtherThread.load());
    // An idle machine still runs a processing step about every 100 ms.
    ASSERT_TRUE(waitFor([&] { return rec.count("processing:S2") >= 2; }));

    fsm.stop();
    EXPECT_FALSE(s2->isActive());
    // stop() ends the machine's thread first and then leaves the active states on the caller's
    // thread, so exitThread can be read here without a lock.
    EXPECT_EQ(s2->exitThread, testThread);
    const int steps = rec.count("processing:S2");
    // Longer than the idle step of about 100 ms, so a thread still running would have had time to
    // add another line.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(rec.count("processing:S2"), steps);   // the thread has ended

    // Started again: the initial state afresh, and a new machine thread.
    fsm.start();
    // The initial state is entered before start() returns, so this needs no waiting.
    EXPECT_TRUE(s1->isActive());
    ASSERT_TRUE(fsm.postEvent(9, Zub::AsynchronousProcessing));
    // The record was not emptied since the first run, which already entered S2 once.
    ASSERT_TRUE(waitFor([&] { return rec.count("onEntry:S2") == 2; }));
    fsm.stop();
    EXPECT_FALSE(s1->isActive() || s2->isActive());
}

TEST(StateMachineTest, AsynchronousStopWaitsForABusyMachineThread)
{
    CRecorder rec;
    CStateMachine fsm(Zub::AsynchronousProcessing);
    fsm.setLogMessageCallback(logTo(rec));
    auto* s1 = new CRecState("S1", &fsm, rec);
    auto* s2 = new CRecState("S2", &fsm, rec);
    fsm.setInitialState(s1);
    std::atomic<bool> busy{false};
    // Used both to release the action and in the expected trace, so it must match the machine's
    // log text exactly.
    const std::string waiting = "log:Statemachine::stop(): waiting for the machine thread";
    auto* slow = new CRecTransition(s1, s2, "slow", rec);
    slow->action = [&] {
        busy = true;
        // Busy until stop() has waited its 200 ms, however late either thread runs.
        waitFor([&] { return rec.count(waiting) == 1; }, 20s);
        rec.add("slow done");
    };
    fsm.registerEventTransiton(1, slow);
    fsm.start();
    fsm.postEvent(1, Zub::AsynchronousProcessing);
    ASSERT_TRUE(waitFor([&] { return busy.load(); }));
    // The action sets busy after its onTransition line was recorded, so that line and those of the
    // start are dropped here and the trace below begins with the wait in stop().
    rec.take();

    fsm.stop();
    // The transition finished entering S2 on the machine thread before the
    // caller exited it.
    EXPECT_EQ(rec.take(), (Trace{waiting, "slow done", "triggered:slow", "entered:S2", "onEntry:S2",
                                 "log:S2::onEntry", "onExit:S2", "log:S2::onExit", "exited:S2"}));
    EXPECT_FALSE(s1->isActive() || s2->isActive());
}

TEST(StateMachineTest, DestroyingARunningAsynchronousMachineIsClean)
{
    CRecorder rec;
    // Held by pointer so that the machine can be destroyed in mid-run while the recorder its
    // states refer to still exists.
    auto fsm = std::make_unique<CStateMachine>(Zub::AsynchronousProcessing);
    auto* s = new CRecState("S", fsm.get(), rec);
    fsm->setInitialState(s);
    s->enableDoActivity(true);
    fsm->start();
    // Makes sure the machine's thread is already running steps when the machine is destroyed.
    ASSERT_TRUE(waitFor([&] { return rec.count("processing:S") >= 1; }));
    fsm.reset();   // waits for the thread; the sanitizers watch the rest
    EXPECT_GE(rec.count("processing:S"), 1);
}

// Deleting objects that the machine still refers to -----------------------

TEST(StateMachineTest, DeletedTransitionLeavesTheQueue)
{
    CRecorder rec;
    CStateMachine fsm;
    fsm.setLogMessageCallback(logTo(rec));
    auto* s1 = new CRecState("S1", &fsm, rec);
    auto* s2 = new CRecState("S2", &fsm, rec);
    auto* s3 = new CRecState("S3", &fsm, rec);
    fsm.setInitialState(s1);
    auto* doomed = new CRecTransition(s1, s2, "doomed", rec);
    auto* kept = new CRecTransition(s1, s3, "kept", rec);
    fsm.start();

    // The doomed transition is queued on both sides of the kept one. Deleting it must remove both
    // of its entries and leave the one between them in place.
    doomed->trigger(Zub::TriggerQueued);
    kept->trigger(Zub::TriggerQueued);
    doomed->trigger(Zub::TriggerQueued);
    delete doomed;
    rec.take();
    fsm.process();   // the sanitizer build reports a deleted transition being run

    EXPECT_EQ(rec.count("onTransition:doomed"), 0);
    EXPECT_EQ(rec.count("onTransition:kept"), 1);
    EXPECT_TRUE(s3->isActive());
    EXPECT_FALSE(s2->isActive());
}

TEST(StateMachineTest, FinishedTransitionOfADeletedStateLeavesTheQueue)
{
    CStateMachine fsm;
    auto* p = new CState("P", &fsm);
    auto* p1 = new CState("P1", p);
    new CFinalState("Done", p);
    auto* q = new CState("Q", &fsm);
    fsm.setInitialState(q);
    p->setInitialState(p1);
    p->addFinishedTransitionTo(q);
    fsm.start();
    // Q is the initial state, so P was never entered; calling leave() directly is enough to queue
    // the transition.
    p->leave();   // queues P's finished transition
    delete p;     // and its transitions with it
    fsm.process();
    EXPECT_TRUE(q->isActive());
}

TEST(StateMachineTest, TransitionIntoADeletedStateIsDisabled)
{
    CRecorder rec;
    CStateMachine fsm;
    fsm.setLogMessageCallback(logTo(rec));
    auto* s1 = new CRecState("S1", &fsm, rec);
    auto* s2 = new CRecState("S2", &fsm, rec);
    auto* inner = new CRecState("Inner", s2, rec);
    s2->setInitialState(inner);
    fsm.setInitialState(s1);
    // One transition aims at the state to be deleted and the other at its child. Deleting S2 takes
    // Inner along, so both targets must become null.
    auto* intoTarget = new CRecTransition(s1, s2, "intoTarget", rec);
    auto* intoChild = new CRecTransition(s1, inner, "intoChild", rec);
    fsm.registerEventTransition(4, intoChild);
    fsm.start();

    // The transition belongs to S1 and survives the deletion, so its queue entry stays and is
    // refused for lack of a target when it is run.
    intoTarget->trigger(Zub::TriggerQueued);
    delete s2;   // with Inner
    rec.take();
    fsm.process();
    fsm.postEvent(4, Zub::SynchronousProcessing);
    intoTarget->trigger(Zub::TriggerImmediately);

    EXPECT_EQ(intoTarget->targetState(), nullptr);
    EXPECT_EQ(intoChild->targetState(), nullptr);
    // The queued entry is handled before the processing step of the same pass. The event and the
    // immediate trigger then add one refusal each.
    EXPECT_EQ(rec.take(), (Trace{"log:intoTarget::doTrigger(): No target state!!!", "onProcessing:S1",
                                 "log:intoChild::doTrigger(): No target state!!!",
                                 "log:intoTarget::doTrigger(): No target state!!!"}));
    EXPECT_TRUE(s1->isActive());
}

// Immediate calls from a thread other than a running asynchronous machine's
// own go through its queue and run on its thread, never beside it.
TEST(StateMachineTest, ImmediateCallsFromOtherThreadsRunOnTheMachineThread)
{
    CRecorder rec;
    CStateMachine fsm(Zub::AsynchronousProcessing);
    auto* s1 = new CRecState("S1", &fsm, rec);
    auto* s2 = new CRecState("S2", &fsm, rec);
    fsm.setInitialState(s1);
    auto* there = new CRecTransition(s1, s2, "there", rec);
    auto* back = new CRecTransition(s2, s1, "back", rec);
    fsm.registerEventTransition(7, back);
    std::atomic<std::thread::id> machineThread{};
    std::atomic<int> onOtherThreads{0};
    // The first action to run notes its thread, a default-constructed id meaning that none is
    // noted yet. Each later action on a different thread raises the counter.
    auto record = [&] {
        if (machineThread.load() == std::thread::id())
            machineThread = std::this_thread::get_id();
        else if (machineThread.load() != std::this_thread::get_id())
            ++onOtherThreads;
    };
    there->action = record;
    back->action = record;
    fsm.start();

    const auto testThread = std::this_thread::get_id();
    there->trigger(Zub::TriggerImmediately);
    // The trigger was only handed over to the machine's thread, so its effect has to be waited for
    // even though the mode says immediately.
    ASSERT_TRUE(waitFor([&] { return rec.count("onEntry:S2") == 1; }));
    EXPECT_TRUE(fsm.postEvent(7, Zub::SynchronousProcessing));
    // S1 was entered once by start(), so its return shows as the second entry.
    ASSERT_TRUE(waitFor([&] { return rec.count("onEntry:S1") == 2; }));
    fsm.stop();

    EXPECT_NE(machineThread.load(), testThread);
    EXPECT_EQ(onOtherThreads.load(), 0);
}
