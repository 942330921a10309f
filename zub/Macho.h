// Runtime of hierarchical state machines whose states are classes.
//
// Every state is a class; a substate derives from its parent state's class, so
// an event (a virtual member function declared in the top state) is handled by
// the innermost active state that overrides it. Per machine there is one
// run-time instance (_StateInstance) per state class, created on first use and
// found by the state's number in the machine's instance table.
//
// The non-template part lives in the zub library; the template part
// (Link, TopBase, _SubstateInstance, Machine) is compiled into each user.
//
// Declaring states:
//
//   MACHO_TOPSTATE(Top) {
//       MACHO_STATE(Top)
//       MACHO_BOX(TopData)               // optional data box
//       virtual void someEvent() {}      // the machine's events
//   private:
//       void init() override { setState<Idle>(); }
//   };
//   MACHO_SUBSTATE(Idle, Top) {
//       MACHO_STATE(Idle)
//       MACHO_HISTORY()                  // optional: remember the last substate
//       void someEvent() override { setState<Busy>(); }
//   };
//
//   Macho::Machine<Top> machine(TopData{...});
//   machine->someEvent();
//
// A machine carries no lock: drive it from one thread at a time.
#pragma once

#include "zub/zub_export.h"

#include <cstddef>
#include <exception>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Macho {

class _MachineBase;
class _StateInstance;
class _StateSpecification;
class _Initializer;
class Alias;
template <class T> class Machine;
template <class T> class _EventCall;
template <class S> class _SubstateInstance;
template <class C, class P> class Link;

// A state key points to the _KeyData of its state class; the root's key is null.
typedef void* Key;

// Per-state-class data, built once on first use.
struct _KeyData
{
    _StateInstance& (*instanceGenerator)(_MachineBase& machine);
    bool (*childPredicate)(Key other);
    const char* (*name)();
    unsigned id;
};

// The one shared object that stands for "this state has no data".
class ZUB_EXPORT _EmptyBox
{
public:
    static _EmptyBox& instance();
};

// Box memory is raw storage kept between entries ("box place"); a box is
// constructed in it on entry and destroyed on exit.
template <class B>
void* _createBox(void*& place)
{
    static_assert(alignof(B) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "over-aligned state boxes are not supported");
    void* memory = place ? place : ::operator new(sizeof(B));
    place = nullptr;
    try {
        return new (memory) B();
    } catch (...) {
        place = memory;
        throw;
    }
}

template <>
inline void* _createBox<_EmptyBox>(void*&)
{
    return &_EmptyBox::instance();
}

template <class B>
void _deleteBox(void*& box, void*& place)
{
    if (!box)
        return;
    static_cast<B*>(box)->~B();
    ::operator delete(place);   // normally null: at most one of box and place holds memory
    place = box;
    box = nullptr;
}

template <>
inline void _deleteBox<_EmptyBox>(void*&, void*&)
{
}

// ---------------------------------------------------------------------------
// Initializers: what runs on a state once it has been entered.

class ZUB_EXPORT _Initializer
{
public:
    virtual ~_Initializer();
    virtual _Initializer* clone() = 0;
    virtual void destroy();
    virtual Key adapt(Key key);
    virtual void execute(_StateInstance& instance) = 0;
};

// Shared static initializers: cloning returns the object itself.
class ZUB_EXPORT _StaticInitializer : public _Initializer
{
public:
    _Initializer* clone() override;
    void destroy() override;
};

// Runs the state's init hook and forgets its history.
class ZUB_EXPORT _DefaultInitializer : public _StaticInitializer
{
public:
    void execute(_StateInstance& instance) override;
};

// Enters the remembered substate if there is one, else runs the init hook.
class ZUB_EXPORT _HistoryInitializer : public _StaticInitializer
{
public:
    void execute(_StateInstance& instance) override;
};

// Like the history initializer, but an alias built with it already names the
// remembered substate.
class ZUB_EXPORT _AdaptingInitializer : public _Initializer
{
public:
    explicit _AdaptingInitializer(const _MachineBase& machine);
    _Initializer* clone() override;
    void destroy() override;
    Key adapt(Key key) override;
    void execute(_StateInstance& instance) override;

private:
    const _MachineBase& m_machine;
};

// The shared initializer objects.
ZUB_EXPORT _Initializer& _defaultInitializer();
ZUB_EXPORT _Initializer& _historyInitializer();

// ---------------------------------------------------------------------------
// Posted events.

class ZUB_EXPORT _IEventBase
{
public:
    virtual ~_IEventBase();
    virtual void dispatch(_StateInstance& instance) = 0;
};

// ---------------------------------------------------------------------------
// Run-time instance of one state class in one machine.

class ZUB_EXPORT _StateInstance
{
public:
    _StateInstance(_MachineBase& machine, _StateInstance* parent);
    virtual ~_StateInstance();
    _StateInstance(const _StateInstance&) = delete;
    _StateInstance& operator=(const _StateInstance&) = delete;

    virtual unsigned id() const = 0;
    virtual Key key() const = 0;
    virtual const char* name() const = 0;
    virtual _StateInstance* create(_MachineBase& machine, _StateInstance* parent) = 0;
    virtual void createBox() = 0;
    virtual void deleteBox() = 0;

    // Enters this state and the enclosing ones that are not active yet,
    // outermost first.
    void entry(_StateInstance& previous, bool first = true);
    // Leaves this state and the enclosing ones that do not enclose next.
    void exit(_StateInstance& next);
    void init(bool history);
    void shutdown();
    void restore(_StateInstance& instance);
    void saveHistory(_StateInstance& shallow, _StateInstance& deep);
    void setHistorySuper(_StateInstance& deep);

    void setHistory(_StateInstance* history) { m_history = history; }
    _StateInstance* history() const { return m_history; }
    void setBox(void* box);
    void* box() const { return m_box; }
    _MachineBase& machine() const { return m_machine; }
    _StateSpecification* stateObject() const { return m_stateObject; }
    _StateInstance* parent() const { return m_parent; }
    // True when this instance is the given one or lies inside it.
    bool isChild(const _StateInstance& instance) const;
    // Whether leaving this state destroys its box (not for the shared empty
    // box, nor for the top state's box, which lives as long as the machine).
    bool dropsBoxOnExit() const;

protected:
    _MachineBase& m_machine;
    _StateSpecification* m_stateObject = nullptr;   // owned
    _StateInstance* m_history = nullptr;
    _StateInstance* m_parent;
    void* m_box = nullptr;
    void* m_boxPlace = nullptr;                        // owned raw memory
};

// ---------------------------------------------------------------------------
// Base of every state class.

class ZUB_EXPORT _StateSpecification
{
public:
    explicit _StateSpecification(_StateInstance& instance);
    virtual ~_StateSpecification();
    _StateSpecification(const _StateSpecification&) = delete;
    _StateSpecification& operator=(const _StateSpecification&) = delete;

    // The root instance, created in table entry 0 on first use.
    static _StateInstance& _getInstance(_MachineBase& machine);
    static bool isChild(Key) { return false; }

protected:
    virtual void _restore(_StateInstance& current);
    virtual void _shutdown();
    virtual void _setHistorySuper(_StateInstance& instance, _StateInstance& deep);
    virtual void exit() {}
    virtual void entry() {}
    virtual void init() {}
    virtual void _deleteBox(_StateInstance& instance);
    virtual void _saveHistory(_StateInstance& instance, _StateInstance& shallow,
                              _StateInstance& deep);

    // Requests a transition to a state named at run time; it runs once the
    // current handler or hook has returned.
    void setState(const Alias& state);

    _StateInstance& _myStateInstance;   // the root instance for every state class

    friend class _StateInstance;
    friend class _MachineBase;
    template <class C, class P> friend class Link;
};

// ---------------------------------------------------------------------------
// Machine base: pending transitions and the instance table.

class ZUB_EXPORT _MachineBase
{
public:
    // An alias of the current state (the root's alias once shut down).
    Alias currentState() const;

protected:
    _MachineBase();
    ~_MachineBase();
    _MachineBase(const _MachineBase&) = delete;
    _MachineBase& operator=(const _MachineBase&) = delete;

    void allocate(unsigned count);
    void free(unsigned count);
    _StateInstance*& getInstance(unsigned id);
    const _StateInstance* getInstance(unsigned id) const;

    void start(_StateInstance& instance);
    void start(const Alias& state);
    void setState(_StateInstance& instance, _Initializer* initializer);
    void setState(const Alias& state);
    void setPendingState(_StateInstance& instance, _Initializer* initializer);
    void setPendingEvent(_IEventBase* event);
    void setPendingBox(void* box) { m_pendingBox = box; }
    void clearHistoryDeep(unsigned count, const _StateInstance& instance);
    void shutdown();
    void rattleOn();

    _StateInstance* m_currentState = nullptr;
    _StateInstance* m_pendingState = nullptr;
    _Initializer* m_pendingInitializer = nullptr;
    void* m_pendingBox = nullptr;
    _IEventBase* m_pendingEvent = nullptr;       // owned
    _StateInstance** m_instances = nullptr;      // owned table; entry 0 is the root
    unsigned m_instanceCount = 0;

    friend class _StateInstance;
    friend class _StateSpecification;
    friend class _AdaptingInitializer;
    friend class Alias;
    template <class C, class P> friend class Link;
};

// ---------------------------------------------------------------------------
// A state named at run time.

class ZUB_EXPORT Alias
{
public:
    Alias(Key key, bool history = false);
    Alias(Key key, _Initializer* initializer);
    Alias(const Alias& other);
    Alias& operator=(const Alias& other);
    ~Alias();

    operator Key() const { return key(); }
    bool operator==(const Alias& other) const { return key() == other.key(); }
    bool operator!=(const Alias& other) const { return key() != other.key(); }

    unsigned id() const;
    const char* name() const;
    // True when this state lies inside (or is) the state of other.
    bool isChild(Key other) const;
    // True when the state of other lies inside (or is) this state.
    bool isParent(Key other) const;
    // Makes this state the machine's pending state, without processing.
    void setState(_MachineBase& machine) const;

protected:
    Key key() const;

    Key m_key;
    _Initializer* m_initializer;

    friend class _MachineBase;
    friend class _StateSpecification;
};

// ---------------------------------------------------------------------------
// Template part.

// Parent of a machine's top state T; holds T's state-number counter.
template <class T>
class TopBase : public _StateSpecification
{
public:
    typedef T TOP;

    // Number of states of this machine plus one (0 is the root), once every
    // state class has drawn its number during start-up.
    static unsigned& _stateCount()
    {
        static unsigned count = 1;
        return count;
    }
    static unsigned _nextStateNumber() { return _stateCount()++; }

protected:
    explicit TopBase(_StateInstance& root) : _StateSpecification(root) {}
};

// Base of state C under parent state P. The top state T derives from
// Link<T, TopBase<T>>.
template <class C, class P>
class Link : public P
{
public:
    typedef Link<C, P> LINK;
    typedef P SUPER;
    typedef _EmptyBox Box;   // a state declares its own with MACHO_BOX

    static Key key();
    static unsigned _stateNumber() { return s_number; }
    static bool isChild(Key other) { return other == key() || P::isChild(other); }
    static bool isParent(Key other)
    {
        return other && static_cast<_KeyData*>(other)->childPredicate(key());
    }
    // This state's instance in the machine, created (after its parent's) on first use.
    static _StateInstance& _getInstance(_MachineBase& machine)
    {
        _StateInstance& parent = P::_getInstance(machine);
        _StateInstance*& instance = machine.getInstance(s_number);
        if (!instance)
            instance = new _SubstateInstance<C>(machine, &parent);
        return *instance;
    }

protected:
    explicit Link(_StateInstance& instance)
        : P(P::_getInstance(instance.machine())), _myInstance(instance)
    {
    }

    void exit() override {}
    void entry() override {}
    void init() override {}
    void _deleteBox(_StateInstance& instance) override { instance.deleteBox(); }
    void _saveHistory(_StateInstance& instance, _StateInstance& /*shallow*/,
                      _StateInstance& deep) override
    {
        this->_setHistorySuper(instance, deep);
    }

    using _StateSpecification::setState;

    // Requests a transition to S (entered with its init hook); only the last
    // request before processing counts.
    template <class S>
    void setState()
    {
        _MachineBase& machine = _myInstance.machine();
        machine.setPendingState(S::_getInstance(machine), &_defaultInitializer());
    }

    // Requests a transition to S that restores S's remembered substate.
    template <class S>
    void setStateHistory()
    {
        _MachineBase& machine = _myInstance.machine();
        machine.setPendingState(S::_getInstance(machine), &_historyInitializer());
    }

    // This state's data box; an ancestor's through P::box().
    auto& box()
    {
        using B = typename C::Box;
        return *static_cast<B*>(_myInstance.box());
    }

    _StateInstance& _myInstance;   // the instance of class C

private:
    static const unsigned s_number;
};

// Each state class draws its number from its top state's counter at start-up.
template <class C, class P>
const unsigned Link<C, P>::s_number = P::_nextStateNumber();

template <class C, class P>
Key Link<C, P>::key()
{
    static _KeyData data = {&Link::_getInstance, &Link::isChild, &C::_state_name, s_number};
    return &data;
}

// Run-time instance of state class S.
template <class S>
class _SubstateInstance : public _StateInstance
{
public:
    typedef typename S::Box Box;

    _SubstateInstance(_MachineBase& machine, _StateInstance* parent)
        : _StateInstance(machine, parent)
    {
        m_stateObject = new S(*this);
    }
    ~_SubstateInstance() override { _deleteBox<Box>(m_box, m_boxPlace); }

    unsigned id() const override { return S::_stateNumber(); }
    Key key() const override { return S::key(); }
    const char* name() const override { return S::_state_name(); }
    _StateInstance* create(_MachineBase& machine, _StateInstance* parent) override
    {
        return new _SubstateInstance<S>(machine, parent);
    }
    void createBox() override
    {
        if (!m_box)
            m_box = _createBox<Box>(m_boxPlace);
    }
    void deleteBox() override { _deleteBox<Box>(m_box, m_boxPlace); }
};

// A posted event: a member function of the top state with copies of its
// arguments.
template <class T, class Handler, class... Stored>
class _Event : public _IEventBase
{
public:
    template <class... Args>
    explicit _Event(Handler handler, Args&&... args)
        : m_handler(handler), m_args(std::forward<Args>(args)...)
    {
    }
    void dispatch(_StateInstance& instance) override
    {
        call(static_cast<T&>(*instance.stateObject()), std::index_sequence_for<Stored...>());
    }

private:
    template <std::size_t... I>
    void call(T& state, std::index_sequence<I...>)
    {
        (state.*m_handler)(std::get<I>(m_args)...);
    }

    Handler m_handler;
    std::tuple<Stored...> m_args;
};

// Builds an event object for Machine::dispatch.
template <class T, class... Params, class... Args>
_IEventBase* Event(void (T::*handler)(Params...), Args&&... args)
{
    static_assert(sizeof...(Params) == sizeof...(Args), "wrong number of event arguments");
    return new _Event<T, void (T::*)(Params...), std::decay_t<Params>...>(handler,
                                                                          std::forward<Args>(args)...);
}

// Alias helpers: a state entered normally, or with its history.
template <class S>
Alias State()
{
    return Alias(S::key(), false);
}

template <class S>
Alias History()
{
    return Alias(S::key(), true);
}

// Result of Machine::operator->: forwards the event call to the current
// state and processes the requested transitions afterwards, also when the
// handler throws.
template <class T>
class _EventCall
{
public:
    explicit _EventCall(Machine<T>& machine)
        : m_machine(machine), m_exceptions(std::uncaught_exceptions())
    {
    }
    _EventCall(const _EventCall&) = delete;
    _EventCall& operator=(const _EventCall&) = delete;
    ~_EventCall() noexcept(false)
    {
        if (std::uncaught_exceptions() > m_exceptions) {
            try {
                m_machine.rattleOn();
            } catch (...) {
                // the handler's exception is the one that travels on
            }
        } else {
            m_machine.rattleOn();
        }
    }
    T* operator->() { return m_machine.currentSpecification(); }

private:
    Machine<T>& m_machine;
    int m_exceptions;
};

// A state machine with top state T.
template <class T>
class Machine : public _MachineBase
{
public:
    typedef typename T::Box TopBox;

    // Enters the top state (with a default box) and its initial substates.
    Machine()
    {
        allocate(TopBase<T>::_stateCount());
        startSafely(T::_getInstance(*this));
    }

    // Enters the top state with a copy of box as its data.
    explicit Machine(const TopBox& box)
    {
        allocate(TopBase<T>::_stateCount());
        _StateInstance& top = T::_getInstance(*this);
        if constexpr (!std::is_same<TopBox, _EmptyBox>::value) {
            void* memory = ::operator new(sizeof(TopBox));
            try {
                new (memory) TopBox(box);
            } catch (...) {
                ::operator delete(memory);
                free(TopBase<T>::_stateCount());
                throw;
            }
            top.setBox(memory);
        }
        startSafely(top);
    }

    ~Machine()
    {
        if (m_currentState) {
            try {
                m_currentState->shutdown();
            } catch (...) {
                // an exit hook threw: the states go away anyway
            }
        }
        free(TopBase<T>::_stateCount());
    }

    // machine->event(args): calls the event on the current state.
    _EventCall<T> operator->() { return _EventCall<T>(*this); }

    // Processes a posted event (see Macho::Event); takes ownership.
    void dispatch(_IEventBase* event)
    {
        setPendingEvent(event);
        rattleOn();
    }

    // Exits every active state, innermost first; the machine then has no
    // current state and takes no more events.
    void shutdown() { _MachineBase::shutdown(); }

    bool isRunning() const { return m_currentState != nullptr; }

private:
    void startSafely(_StateInstance& top)
    {
        try {
            start(top);
        } catch (...) {
            m_currentState = nullptr;
            free(TopBase<T>::_stateCount());
            throw;
        }
    }

    T* currentSpecification()
    {
        if (!m_currentState || m_currentState->id() == 0)
            throw std::logic_error("Macho: the state machine has no current state");
        return static_cast<T*>(m_currentState->stateObject());
    }

    friend class _EventCall<T>;
};

} // namespace Macho

// Declaration helpers.
#define MACHO_TOPSTATE(T) struct T : public ::Macho::Link<T, ::Macho::TopBase<T>>

#define MACHO_SUBSTATE(S, P) struct S : public ::Macho::Link<S, P>

#define MACHO_STATE(S)                                                          \
public:                                                                         \
    explicit S(::Macho::_StateInstance& instance) : LINK(instance) {}           \
    static const char* _state_name() { return #S; }                             \
                                                                                \
public:

#define MACHO_BOX(B)                                                            \
public:                                                                         \
    typedef B Box;                                                              \
                                                                                \
public:

// Shared body of the two history declarations: `which` is the parameter
// (shallow or deep) whose instance the state remembers when it is left.
#define MACHO_REMEMBER_(which)                                                  \
protected:                                                                      \
    void _saveHistory(::Macho::_StateInstance& self, ::Macho::_StateInstance& shallow, \
                      ::Macho::_StateInstance& deep) override                   \
    {                                                                           \
        (void)shallow;                                                          \
        self.setHistory(&which);                                                \
        this->_setHistorySuper(self, deep);                                     \
    }                                                                           \
    void _setHistorySuper(::Macho::_StateInstance& self, ::Macho::_StateInstance& deep) override \
    {                                                                           \
        self.setHistorySuper(deep);                                             \
    }                                                                           \
                                                                                \
public:

// The state remembers its direct substate that was active when it was left.
#define MACHO_HISTORY() MACHO_REMEMBER_(shallow)

// The state remembers the innermost state that was active when it was left.
#define MACHO_DEEPHISTORY() MACHO_REMEMBER_(deep)
