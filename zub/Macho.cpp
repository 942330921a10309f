// Non-template part of the hierarchical state-machine runtime: machine base,
// state instances, initializers and aliases.
#include "zub/Macho.h"

#include <string>

namespace Macho {

namespace {

_DefaultInitializer g_defaultInitializer;
_HistoryInitializer g_historyInitializer;

// Run-time instance of the root above every top state.
class _RootInstance : public _StateInstance
{
public:
    explicit _RootInstance(_MachineBase& machine) : _StateInstance(machine, nullptr)
    {
        m_stateObject = new _StateSpecification(*this);
    }

    unsigned id() const override { return 0; }
    Key key() const override { return nullptr; }
    const char* name() const override { return "Root"; }
    _StateInstance* create(_MachineBase& machine, _StateInstance*) override
    {
        return new _RootInstance(machine);
    }
    void createBox() override {}
    void deleteBox() override {}
};

} // namespace

_EmptyBox& _EmptyBox::instance()
{
    // dropsBoxOnExit compares addresses with this object, so a state without data must point to
    // this one instance.
    static _EmptyBox box;
    return box;
}

_Initializer& _defaultInitializer()
{
    return g_defaultInitializer;
}

_Initializer& _historyInitializer()
{
    return g_historyInitializer;
}

// --- initializers ----------------------------------------------------------

_Initializer::~_Initializer() = default;

void _Initializer::destroy()
{
    delete this;
}

Key _Initializer::adapt(Key key)
{
    return key;
}

_Initializer* _StaticInitializer::clone()
{
    // Holders pair clone() with destroy(). For the shared objects both leave the object alone, so
    // a holder need not know which kind it has.
    return this;
}

void _StaticInitializer::destroy()
{
}

void _DefaultInitializer::execute(_StateInstance& instance)
{
    instance.init(false);
}

void _HistoryInitializer::execute(_StateInstance& instance)
{
    instance.init(true);
}

_AdaptingInitializer::_AdaptingInitializer(const _MachineBase& machine) : m_machine(machine)
{
}

_Initializer* _AdaptingInitializer::clone()
{
    // The copy keeps the same machine reference, so the machine must outlive an alias that carries
    // it.
    return new _AdaptingInitializer(m_machine);
}

void _AdaptingInitializer::destroy()
{
    delete this;
}

// Looks up the remembered substate without creating an instance: a state not used yet, or one with
// no history, keeps its own key. If A remembers B, an alias of A reports B.
Key _AdaptingInitializer::adapt(Key key)
{
    if (!key)
        return key;
    const unsigned id = static_cast<_KeyData*>(key)->id;
    if (id >= m_machine.m_instanceCount)
        return key;
    const _StateInstance* instance = m_machine.getInstance(id);
    if (instance && instance->history())
        return instance->history()->key();
    return key;
}

void _AdaptingInitializer::execute(_StateInstance& instance)
{
    instance.init(true);
}

_IEventBase::~_IEventBase() = default;

// --- state instance ----------------------------------------------------------

_StateInstance::_StateInstance(_MachineBase& machine, _StateInstance* parent)
    : m_machine(machine), m_parent(parent)
{
}

// For a _SubstateInstance the derived destructor has already destroyed a live box and moved its
// memory to m_boxPlace, so only raw memory is freed here.
_StateInstance::~_StateInstance()
{
    ::operator delete(m_boxPlace);
    delete m_stateObject;
}

// Climbs first and runs the hooks on the way back, which gives the outermost-first order. Going
// from B in A to D in C, with A and C both in T: C asks T, T encloses A and returns as still
// active, then C is entered. rattleOn enters D itself.
void _StateInstance::entry(_StateInstance& previous, bool first)
{
    if (!m_parent)
        return;   // the root is never entered
    if (!first &&
        (this == &previous || (previous.m_parent && previous.m_parent->isChild(*this))))
        return;   // still active
    m_parent->entry(previous, false);
    createBox();
    m_stateObject->entry();
}

// Walks outwards and stops at the first state that encloses next. A state equal to next does not
// stop it, so a move from a substate to its own parent exits that parent, and rattleOn enters it
// again.
void _StateInstance::exit(_StateInstance& next)
{
    for (_StateInstance* state = this; state && state->m_parent; state = state->m_parent) {
        if (state != &next && next.m_parent && next.m_parent->isChild(*state))
            break;   // encloses next: stays active
        // The hook runs before the box is destroyed, so it can still use the state's data.
        state->m_stateObject->exit();
        if (state->dropsBoxOnExit())
            state->m_stateObject->_deleteBox(*state);
    }
}

void _StateInstance::init(bool history)
{
    // Either kind of init uses the history up. The remembered state is only requested here;
    // rattleOn enters it as a further transition and then runs its own init hook.
    _StateInstance* remembered = m_history;
    m_history = nullptr;
    if (history && remembered)
        m_machine.setPendingState(*remembered, &_defaultInitializer());
    else
        m_stateObject->init();
}

void _StateInstance::shutdown()
{
    m_stateObject->_shutdown();
}

void _StateInstance::restore(_StateInstance& instance)
{
    m_stateObject->_restore(instance);
}

void _StateInstance::saveHistory(_StateInstance& shallow, _StateInstance& deep)
{
    m_stateObject->_saveHistory(*this, shallow, deep);
}

// Passes the record one level up. When C in B in A is left, this call on B hands A the pair (B,
// C): shallow is A's direct substate, deep stays the innermost state.
void _StateInstance::setHistorySuper(_StateInstance& deep)
{
    if (m_parent)
        m_parent->m_stateObject->_saveHistory(*m_parent, *this, deep);
}

void _StateInstance::setBox(void* box)
{
    ::operator delete(m_boxPlace);
    m_boxPlace = nullptr;
    m_box = box;
}

bool _StateInstance::dropsBoxOnExit() const
{
    // The top state's box holds the owner's data given at creation; it stays
    // until the machine goes, also when a transition re-enters the top state.
    const bool isTop = m_parent && !m_parent->m_parent;
    return !isTop && m_box != &_EmptyBox::instance();
}

bool _StateInstance::isChild(const _StateInstance& instance) const
{
    for (const _StateInstance* state = this; state; state = state->m_parent) {
        if (state == &instance)
            return true;
    }
    return false;
}

// --- state objects -----------------------------------------------------------

_StateSpecification::_StateSpecification(_StateInstance& instance) : _myStateInstance(instance)
{
}

_StateSpecification::~_StateSpecification() = default;

_StateInstance& _StateSpecification::_getInstance(_MachineBase& machine)
{
    // A reference to the table slot, so the assignment below fills it. The state classes'
    // _getInstance calls climb to this one.
    _StateInstance*& root = machine.getInstance(0);
    if (!root)
        root = new _RootInstance(machine);
    return *root;
}

void _StateSpecification::_restore(_StateInstance& current)
{
    _myStateInstance.machine().m_currentState = &current;
}

void _StateSpecification::_shutdown()
{
    _myStateInstance.machine().shutdown();
}

void _StateSpecification::_setHistorySuper(_StateInstance&, _StateInstance&)
{
}

void _StateSpecification::_deleteBox(_StateInstance&)
{
}

void _StateSpecification::_saveHistory(_StateInstance&, _StateInstance&, _StateInstance&)
{
}

void _StateSpecification::setState(const Alias& state)
{
    state.setState(_myStateInstance.machine());
}

// --- machine base ------------------------------------------------------------

_MachineBase::_MachineBase() = default;

_MachineBase::~_MachineBase()
{
    delete[] m_instances;
    delete m_pendingEvent;
    if (m_pendingInitializer)
        m_pendingInitializer->destroy();
}

void _MachineBase::allocate(unsigned count)
{
    // The trailing () nulls the slots, and a null slot is what tells _getInstance to create the
    // instance.
    m_instances = new _StateInstance*[count]();
    m_instanceCount = count;
}

void _MachineBase::free(unsigned count)
{
    if (!m_instances)
        return;
    if (count > m_instanceCount)
        count = m_instanceCount;
    for (unsigned i = count; i-- > 0;) {
        delete m_instances[i];
        m_instances[i] = nullptr;
    }
}

_StateInstance*& _MachineBase::getInstance(unsigned id)
{
    if (id >= m_instanceCount)
        throw std::logic_error("Macho: state number " + std::to_string(id) +
                               " does not belong to this machine");
    return m_instances[id];
}

const _StateInstance* _MachineBase::getInstance(unsigned id) const
{
    if (id >= m_instanceCount)
        return nullptr;
    return m_instances[id];
}

Alias _MachineBase::currentState() const
{
    return Alias(m_currentState ? m_currentState->key() : nullptr);
}

void _MachineBase::start(_StateInstance& instance)
{
    // rattleOn returns at once without a current state. The root stands in as the state being left
    // and gets no exit.
    m_currentState = &_StateSpecification::_getInstance(*this);
    setState(instance, &_defaultInitializer());
}

void _MachineBase::start(const Alias& state)
{
    m_currentState = &_StateSpecification::_getInstance(*this);
    setState(state);
}

void _MachineBase::setState(_StateInstance& instance, _Initializer* initializer)
{
    setPendingState(instance, initializer);
    rattleOn();
}

void _MachineBase::setState(const Alias& state)
{
    state.setState(*this);
    rattleOn();
}

// Takes over the initializer, which is destroyed after it has run or when a request with a
// different one replaces it.
void _MachineBase::setPendingState(_StateInstance& instance, _Initializer* initializer)
{
    // A later request replaces an earlier one that has not run yet.
    if (m_pendingInitializer && m_pendingInitializer != initializer)
        m_pendingInitializer->destroy();
    m_pendingState = &instance;
    m_pendingInitializer = initializer;
}

void _MachineBase::setPendingEvent(_IEventBase* event)
{
    if (m_pendingEvent != event)
        delete m_pendingEvent;
    m_pendingEvent = event;
}

void _MachineBase::clearHistoryDeep(unsigned count, const _StateInstance& instance)
{
    if (count > m_instanceCount)
        count = m_instanceCount;
    for (unsigned i = 0; i < count; ++i) {
        _StateInstance* state = m_instances[i];
        if (state && state->isChild(instance))
            state->setHistory(nullptr);
    }
}

void _MachineBase::shutdown()
{
    if (!m_currentState)
        return;
    // Nothing encloses the root, so with it as target the exits run up to and including the top
    // state. m_currentState is cleared last because rattleOn does nothing without it.
    setPendingState(_StateSpecification::_getInstance(*this), &_defaultInitializer());
    rattleOn();
    m_currentState = nullptr;
}

// Works until nothing is pending. Transitions go before the event, so an event meets a state whose
// chain of init hooks has finished; transitions requested by hooks or handlers are picked up by
// the same loops.
void _MachineBase::rattleOn()
{
    if (!m_currentState)
        return;
    while (m_pendingState || m_pendingEvent) {
        while (m_pendingState) {
            _StateInstance* target = m_pendingState;
            _StateInstance* previous = m_currentState;
            const bool previousIsRoot = previous->parent() == nullptr;

            // Leave the old state unless the target lies inside it.
            if (!previousIsRoot) {
                // From A to B in A, B's parent is A itself, so A stays active. From B to its
                // sibling C, their parent A does not lie in B, so B is left. A state that targets
                // itself is left and entered again.
                if (previous == target || !target->parent() ||
                    !target->parent()->isChild(*previous)) {
                    previous->stateObject()->exit();
                    if (previous->dropsBoxOnExit())
                        previous->stateObject()->_deleteBox(*previous);
                    previous->parent()->exit(*target);
                }
                previous->parent()->saveHistory(*previous, *previous);
            }

            // An exit hook may have replaced the target.
            m_currentState = m_pendingState;
            // Has to come before createBox(), which makes a default box only when none is set.
            if (m_pendingBox) {
                m_currentState->setBox(m_pendingBox);
                m_pendingBox = nullptr;
            }

            if (m_currentState->parent()) {
                m_currentState->parent()->entry(*previous, false);
                m_currentState->createBox();
                m_currentState->stateObject()->entry();
            }

            _Initializer* initializer = m_pendingInitializer;
            // Cleared before execute(), since the init hook may request the next transition and
            // clearing later would lose it. With the slot empty, setPendingState also cannot
            // destroy the initializer while it runs.
            m_pendingState = nullptr;
            m_pendingInitializer = nullptr;
            if (!initializer)
                initializer = &_defaultInitializer();
            struct Release {
                _Initializer* initializer;
                ~Release() { initializer->destroy(); }
            } release{initializer};
            initializer->execute(*m_currentState);
        }

        if (m_pendingEvent) {
            _IEventBase* event = m_pendingEvent;
            // Emptied first, because setPendingEvent deletes what the slot holds and a handler
            // that posts a new event would otherwise delete the one being run.
            m_pendingEvent = nullptr;
            struct Release {
                _IEventBase* event;
                ~Release() { delete event; }
            } release{event};
            event->dispatch(*m_currentState);
        }
    }
}

// --- alias -------------------------------------------------------------------

Alias::Alias(Key key, bool history)
    : m_key(key), m_initializer(history ? &_historyInitializer() : &_defaultInitializer())
{
}

Alias::Alias(Key key, _Initializer* initializer)
    : m_key(key), m_initializer(initializer ? initializer : &_defaultInitializer())
{
}

Alias::Alias(const Alias& other) : m_key(other.m_key), m_initializer(other.m_initializer->clone())
{
}

Alias& Alias::operator=(const Alias& other)
{
    if (this == &other)
        return *this;
    // Cloned before the old one is destroyed, so a throwing clone leaves this alias unchanged.
    _Initializer* copy = other.m_initializer->clone();
    m_initializer->destroy();
    m_key = other.m_key;
    m_initializer = copy;
    return *this;
}

Alias::~Alias()
{
    m_initializer->destroy();
}

Key Alias::key() const
{
    return m_initializer->adapt(m_key);
}

unsigned Alias::id() const
{
    Key adapted = key();
    return adapted ? static_cast<_KeyData*>(adapted)->id : 0;
}

const char* Alias::name() const
{
    Key adapted = key();
    return adapted ? static_cast<_KeyData*>(adapted)->name() : "Root";
}

bool Alias::isChild(Key other) const
{
    Key adapted = key();
    return adapted && static_cast<_KeyData*>(adapted)->childPredicate(other);
}

bool Alias::isParent(Key other) const
{
    return other && static_cast<_KeyData*>(other)->childPredicate(key());
}

void Alias::setState(_MachineBase& machine) const
{
    // Uses the stored key, not the adapted one: a history initializer runs on the named state and
    // moves on from there. The generator also creates missing parent instances.
    _StateInstance& instance = m_key ? static_cast<_KeyData*>(m_key)->instanceGenerator(machine)
                                     : _StateSpecification::_getInstance(machine);
    // The machine destroys the initializer it is given, so it gets a clone and this alias can be
    // used again.
    machine.setPendingState(instance, m_initializer->clone());
}

} // namespace Macho
