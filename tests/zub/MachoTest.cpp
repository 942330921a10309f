// Tests of the hierarchical state-machine runtime: entry/exit/init order,
// least-common-ancestor transitions, history, boxes and state numbering.
#include "zub/Macho.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The hooks and the add handler append here in the order they run, and the tests compare that
// order. It is global so that the trace can still be read after a machine is destroyed.
std::vector<std::string> g_trace;

void note(const char* what, const char* state)
{
    g_trace.push_back(std::string(what) + ":" + state);
}

// The counter belongs to the fixture. Handlers in Top dereference the pointer without a check, so
// a machine must be created with a TopData that has it set.
struct TopData
{
    int* events = nullptr;
};

// Counts constructions and destructions of a state's data box.
struct CountedBox
{
    static int constructed;
    static int destroyed;
    // Kept only for comparing addresses; the box it points to may already be destroyed.
    static const void* lastAddress;
    int value = 7;
    CountedBox()
    {
        ++constructed;
        lastAddress = this;
    }
    ~CountedBox() { ++destroyed; }
};
int CountedBox::constructed = 0;
int CountedBox::destroyed = 0;
const void* CountedBox::lastAddress = nullptr;

// #S turns the state name into text, so the trace entry matches the class name, for example
// "entry:P".
#define TRACE_HOOKS(S)                                  \
    void entry() override { note("entry", #S); }        \
    void exit() override { note("exit", #S); }          \
    void init() override { note("init", #S); }

// Top
// ├─ P (shallow history): C (with a data box), C2 ─ C21
// ├─ Q (deep history): D ─ D1, D2; E
// └─ X (requests a transition in its entry hook)
MACHO_TOPSTATE(Top)
{
    MACHO_STATE(Top)
    MACHO_BOX(TopData)

    virtual void ping() { ++*box().events; }
    // Every event is a virtual function of Top, so a state overrides only the events it treats
    // differently. The bodies follow after all the states, because setState needs the target types
    // to be defined.
    virtual void toC();
    virtual void toC2();
    virtual void toC21();
    virtual void toD();
    virtual void toD2();
    virtual void toE();
    virtual void toP();
    virtual void toX();
    virtual void toPHistory();
    virtual void toQHistory();
    virtual void toTop();
    // Does nothing by default; C and D override it to request a transition to themselves.
    virtual void toSelf() {}
    virtual void go(Macho::Alias target) { setState(target); }
    virtual void twice();
    virtual void boom();
    virtual void add(int amount, const std::string& label)
    {
        *box().events += amount;
        g_trace.push_back("add:" + label);
    }

    void entry() override { note("entry", "Top"); }
    void exit() override { note("exit", "Top"); }
    void init() override;
};

MACHO_SUBSTATE(P, Top)
{
    MACHO_STATE(P)
    MACHO_HISTORY()
    TRACE_HOOKS(P)
};

MACHO_SUBSTATE(C, P)
{
    MACHO_STATE(C)
    MACHO_BOX(CountedBox)
    void entry() override { note("entry", "C"); }
    void exit() override { note("exit", "C"); }
    void init() override { note("init", "C"); }
    void toSelf() override { setState<C>(); }
    void ping() override
    {
        // box() is the CountedBox of C here, while the same call inside Top::ping gives the
        // TopData of Top.
        box().value += 1;
        Top::ping();   // the ancestor's handler and box stay reachable
    }

public:
    int boxValue() { return box().value; }
};

MACHO_SUBSTATE(C2, P)
{
    MACHO_STATE(C2)
    TRACE_HOOKS(C2)
};

MACHO_SUBSTATE(C21, C2)
{
    MACHO_STATE(C21)
    TRACE_HOOKS(C21)
};

MACHO_SUBSTATE(Q, Top)
{
    MACHO_STATE(Q)
    MACHO_DEEPHISTORY()
    TRACE_HOOKS(Q)
};

MACHO_SUBSTATE(D, Q)
{
    MACHO_STATE(D)
    TRACE_HOOKS(D)
    void toSelf() override { setState<D>(); }
};

MACHO_SUBSTATE(D1, D)
{
    MACHO_STATE(D1)
    TRACE_HOOKS(D1)
};

MACHO_SUBSTATE(D2, D)
{
    MACHO_STATE(D2)
    TRACE_HOOKS(D2)
};

MACHO_SUBSTATE(E, Q)
{
    MACHO_STATE(E)
    TRACE_HOOKS(E)
};

MACHO_SUBSTATE(X, Top)
{
    MACHO_STATE(X)
    void entry() override
    {
        note("entry", "X");
        setState<D>();   // dropped: requests from entry hooks do not run
    }
    void exit() override { note("exit", "X"); }
    void init() override { note("init", "X"); }
};

// The request makes P the resting state after creation, and again after each re-entry through
// toTop.
void Top::init()
{
    note("init", "Top");
    setState<P>();
}
// setState only notes the target, and the transition runs when the handler has finished. That is
// why twice() ends in C2 without touching E, and boom() still reaches E although it throws.
void Top::toC() { setState<C>(); }
void Top::toC2() { setState<C2>(); }
void Top::toC21() { setState<C21>(); }
void Top::toD() { setState<D>(); }
void Top::toD2() { setState<D2>(); }
void Top::toE() { setState<E>(); }
void Top::toP() { setState<P>(); }
void Top::toX() { setState<X>(); }
void Top::toPHistory() { setStateHistory<P>(); }
void Top::toQHistory() { setStateHistory<Q>(); }
void Top::toTop() { setState<Top>(); }
void Top::twice()
{
    setState<E>();
    setState<C2>();   // only the last request counts
}
void Top::boom()
{
    setState<E>();
    throw std::runtime_error("boom");
}

} // namespace

class MachoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These globals outlive a single test, so leftovers from an earlier machine would spoil
        // the next comparison.
        g_trace.clear();
        CountedBox::constructed = 0;
        CountedBox::destroyed = 0;
    }

    // Hands out the trace and empties it in one step. Tests also call it just to drop the entries
    // of their setup transitions.
    std::vector<std::string> take()
    {
        std::vector<std::string> result;
        result.swap(g_trace);
        return result;
    }

    int events = 0;
};

using Trace = std::vector<std::string>;

TEST_F(MachoTest, CreationEntersTopAndRunsTheTransitionsOfInitHooks)
{
    Macho::Machine<Top> machine(TopData{&events});
    EXPECT_EQ(take(), (Trace{"entry:Top", "init:Top", "entry:P", "init:P"}));
    EXPECT_STREQ(machine.currentState().name(), "P");
    EXPECT_EQ(machine.currentState(), Macho::State<P>());
}

// C and D meet at Top, so C and P are left from the inside out, then Q and D are entered from the
// outside in. Top is not touched, and init runs only for D, the target, not for Q on the way.
TEST_F(MachoTest, TransitionBetweenCousinsLeavesAndEntersUpToTheCommonAncestor)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toC();
    take();
    machine->toD();
    EXPECT_EQ(take(), (Trace{"exit:C", "exit:P", "entry:Q", "entry:D", "init:D"}));
    EXPECT_EQ(machine.currentState(), Macho::State<D>());

    machine->toD2();   // into a substate: D stays active
    EXPECT_EQ(take(), (Trace{"entry:D2", "init:D2"}));

    machine->toE();    // D2 and D are left, Q stays
    EXPECT_EQ(take(), (Trace{"exit:D2", "exit:D", "entry:E", "init:E"}));
}

// When the target is the current state itself, it is left and entered again, unlike a move into a
// substate, which keeps it active.
TEST_F(MachoTest, SelfTransitionExitsReentersAndRunsInit)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toD();
    take();
    machine->toSelf();
    EXPECT_EQ(take(), (Trace{"exit:D", "entry:D", "init:D"}));
}

// Even Top is left and entered again, and its init hook then leads to P. The box of Top must keep
// the data given at creation: a default TopData would hold a null pointer, and ping would
// dereference it.
TEST_F(MachoTest, TransitionToAnEnclosingStateExitsUpToAndIncludingIt)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toD2();
    take();
    machine->toTop();
    EXPECT_EQ(take(), (Trace{"exit:D2", "exit:D", "exit:Q", "exit:Top", "entry:Top", "init:Top",
                             "entry:P", "init:P"}));
    machine->ping();   // the owner's data in the top box survived the re-entry
    EXPECT_EQ(events, 1);
}

TEST_F(MachoTest, EventWithoutTransitionKeepsStatesAndAncestorHandlersRun)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toC();
    take();
    machine->ping();   // C's own handler, which calls Top's
    machine->toSelf();
    take();
    machine->toE();
    take();
    machine->ping();   // only Top handles it in E
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(events, 2);
    EXPECT_EQ(machine.currentState(), Macho::State<E>());
}

// The first request leaves no trace: there is no entry of E or Q. P encloses C2 and is already
// active, so it is not left either.
TEST_F(MachoTest, OnlyTheLastOfTwoRequestsRuns)
{
    Macho::Machine<Top> machine(TopData{&events});
    take();
    machine->twice();
    EXPECT_EQ(take(), (Trace{"entry:C2", "init:C2"}));
    EXPECT_EQ(machine.currentState(), Macho::State<C2>());
}

TEST_F(MachoTest, RequestFromAnEntryHookIsDropped)
{
    Macho::Machine<Top> machine(TopData{&events});
    take();
    machine->toX();
    EXPECT_EQ(take(), (Trace{"exit:P", "entry:X", "init:X"}));
    EXPECT_EQ(machine.currentState(), Macho::State<X>());
}

// The exception reaches the caller, yet the trace is that of a normal move to E. Code that catches
// it must therefore expect a changed state.
TEST_F(MachoTest, HandlerExceptionStillProcessesTheRequestedTransition)
{
    Macho::Machine<Top> machine(TopData{&events});
    take();
    EXPECT_THROW(machine->boom(), std::runtime_error);
    EXPECT_EQ(machine.currentState(), Macho::State<E>());
    EXPECT_EQ(take(), (Trace{"exit:P", "entry:Q", "entry:E", "init:E"}));
}

TEST_F(MachoTest, ShutdownExitsInnermostFirstAndLeavesNoCurrentState)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toD2();
    take();
    machine.shutdown();
    EXPECT_EQ(take(), (Trace{"exit:D2", "exit:D", "exit:Q", "exit:Top"}));
    EXPECT_FALSE(machine.isRunning());
    // Number 0 is not used by any of the declared states, whose numbers start at 1, so it can
    // stand for no current state.
    EXPECT_EQ(machine.currentState().id(), 0u);
    EXPECT_THROW(machine->ping(), std::logic_error);
}

// The inner scope destroys the machine before the trace is compared, so the exits come from its
// destructor.
TEST_F(MachoTest, DestructionExitsEveryActiveState)
{
    {
        Macho::Machine<Top> machine(TopData{&events});
        machine->toC21();
        take();
    }
    EXPECT_EQ(take(), (Trace{"exit:C21", "exit:C2", "exit:P", "exit:Top"}));
}

// P was left from C21, but shallow history remembers only the substate directly below P. So C2 is
// entered and runs its init hook, and C21 stays inactive.
TEST_F(MachoTest, ShallowHistoryRestoresTheDirectSubstate)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toC21();
    machine->toE();
    take();
    machine->toPHistory();
    EXPECT_EQ(take(), (Trace{"exit:E", "exit:Q", "entry:P", "entry:C2", "init:C2"}));
    EXPECT_EQ(machine.currentState(), Macho::State<C2>());

    // A default entry runs the init hook and forgets the history.
    machine->toE();
    machine->toP();
    take();
    machine->toE();
    machine->toPHistory();
    EXPECT_EQ(machine.currentState(), Macho::State<P>());
}

// Deep history goes all the way down: Q, D and D2 are entered in turn, and init runs only for D2,
// where the path ends.
TEST_F(MachoTest, DeepHistoryRestoresTheInnermostState)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toD2();
    machine->toC();
    take();
    machine->toQHistory();
    EXPECT_EQ(take(),
              (Trace{"exit:C", "exit:P", "entry:Q", "entry:D", "entry:D2", "init:D2"}));
    EXPECT_EQ(machine.currentState(), Macho::State<D2>());
}

TEST_F(MachoTest, WithoutHistoryTheHistoryEntryFallsBackToInit)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toE();
    take();
    machine->toPHistory();   // P was left from P itself: nothing below it remembered
    EXPECT_EQ(take(), (Trace{"exit:E", "exit:Q", "entry:P", "init:P"}));
}

// Each entry of C builds a new box and each exit destroys it, so the value raised by ping does not
// last. Three entries and two exits give 3 and 2, because the last box is still alive. The equal
// address shows that the storage is kept between visits.
TEST_F(MachoTest, BoxesLiveFromEntryToExitAndReuseTheirMemory)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toC();
    EXPECT_EQ(CountedBox::constructed, 1);
    const void* first = CountedBox::lastAddress;
    machine->ping();
    machine->toE();
    EXPECT_EQ(CountedBox::destroyed, 1);
    machine->toC();   // a fresh default box in the same memory
    EXPECT_EQ(CountedBox::constructed, 2);
    EXPECT_EQ(CountedBox::lastAddress, first);
    machine->toSelf();   // leaving and re-entering builds another one
    EXPECT_EQ(CountedBox::constructed, 3);
    EXPECT_EQ(CountedBox::destroyed, 2);
    EXPECT_EQ(events, 1);
}

TEST_F(MachoTest, StatesWithoutBoxCarryTheSharedEmptyBox)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->toE();
    machine->toD();
    machine->toE();
    EXPECT_EQ(CountedBox::constructed, 0);
    EXPECT_EQ(CountedBox::destroyed, 0);
}

// Eleven different numbers with a smallest of 1 and a largest of 11 leave no gap, so they can
// index a table of 12 with slot 0 for the root. D1 is numbered although no test enters it.
TEST_F(MachoTest, StateNumbersAreUniqueAndFillTheTable)
{
    const unsigned count = Macho::TopBase<Top>::_stateCount();
    EXPECT_EQ(count, 12u);   // eleven states and the root
    std::set<unsigned> ids = {Top::_stateNumber(), P::_stateNumber(), C::_stateNumber(),
                              C2::_stateNumber(), C21::_stateNumber(), Q::_stateNumber(),
                              D::_stateNumber(), D1::_stateNumber(), D2::_stateNumber(),
                              E::_stateNumber(), X::_stateNumber()};
    EXPECT_EQ(ids.size(), 11u);
    EXPECT_EQ(*ids.begin(), 1u);
    EXPECT_EQ(*ids.rbegin(), count - 1);
    EXPECT_EQ(Macho::State<D1>().id(), D1::_stateNumber());
    EXPECT_STREQ(Macho::State<D1>().name(), "D1");
}

// A state counts as its own child, and the relation reaches over several levels, as from C21 up to
// Top.
TEST_F(MachoTest, AliasesAnswerNesting)
{
    EXPECT_TRUE(Macho::State<D2>().isChild(Q::key()));
    EXPECT_TRUE(Macho::State<D2>().isChild(D2::key()));
    EXPECT_FALSE(Macho::State<D2>().isChild(P::key()));
    EXPECT_TRUE(Macho::State<Top>().isParent(C21::key()));
    EXPECT_FALSE(Macho::State<C21>().isParent(Top::key()));
    EXPECT_FALSE(Top::isChild(P::key()));   // the top state answers for its own key only
    EXPECT_TRUE(C21::isChild(Top::key()));
}

// The handler and its arguments are packed first and run at dispatch: 5 is added to the counter
// and the label ends up in the trace.
TEST_F(MachoTest, PostedEventCarriesItsArguments)
{
    Macho::Machine<Top> machine(TopData{&events});
    take();
    machine.dispatch(Macho::Event(&Top::add, 5, std::string("five")));
    EXPECT_EQ(events, 5);
    EXPECT_EQ(take(), (Trace{"add:five"}));
}

TEST_F(MachoTest, AliasesNameTransitionTargetsAtRunTime)
{
    Macho::Machine<Top> machine(TopData{&events});
    machine->go(Macho::State<D2>());
    EXPECT_EQ(machine.currentState(), Macho::State<D2>());
    // Going through C21 before leaving for E gives P a substate to remember.
    machine->go(Macho::State<C21>());
    machine->go(Macho::State<E>());
    take();

    // The adapting alias already names the remembered substate.
    Macho::Alias adapted(P::key(), new Macho::_AdaptingInitializer(machine));
    // The alias is built for P but answers as C2, because P remembers its direct substate and not
    // C21. A copy must resolve in the same way.
    EXPECT_STREQ(adapted.name(), "C2");
    Macho::Alias copy = adapted;
    EXPECT_EQ(copy.id(), C2::_stateNumber());

    machine->go(Macho::History<P>());
    EXPECT_EQ(take(), (Trace{"exit:E", "exit:Q", "entry:P", "entry:C2", "init:C2"}));
}
