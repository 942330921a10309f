// Signals and slots: a signal holds connections to member functions of objects
// derived from has_slots; emitting calls them in connection order. Destroying
// either side removes the connections, so a destroyed holder is never called.
//
// Threading policy (last template parameter): multi_threaded_local gives every
// signal and holder its own recursive lock; single_threaded locks nothing and
// leaves all serialisation to the owner.
//
// Locks (multi_threaded_local) and their order:
//   1. a signal's own lock: held while the signal emits (its slots run under
//      it) and while its connection list changes;
//   2. the connection-graph lock (one per process): guards the holders' sets
//      of connected signals. Taken after a signal's lock, never before one:
//      operations that start at a holder (disconnect_all, its destructor, its
//      copy constructor) only *try* a signal's lock while they hold the graph
//      lock; when the signal is busy (emitting in another thread, or being
//      changed or destroyed there) they release the graph lock and retry.
//   No user code ever runs under the graph lock. A holder's own lock (its
//   policy base) guards nothing here; it is left to derived classes.
//   A holder that finds a signal busy marks it as awaited before it retries;
//   an emission that is about to begin in another thread yields to it, so
//   the holder waits at most for the emission under way, not for a stream of
//   back-to-back emissions.
// So connecting in one thread while a holder is destroyed in another, or a
// signal and a holder destroyed at the same time in two threads, cannot
// deadlock. Destroying a holder waits until emissions of its connected signals
// in other threads have ended, so they never call into it afterwards.
//
// Caveats that no lock can cure:
//   - has_slots disconnects in its own destructor, after the derived part of
//     the object is gone. A class whose slots may be called from other threads
//     calls disconnect_all() first in its own destructor.
//   - A slot must not destroy the signal that is calling it.
//   - signal0/1/2 disconnect in their own destructors; a class derived from
//     them that other threads may reach calls disconnectAll() first in its
//     destructor.
//   - Connections made while a signal emits are called from its next
//     emission on.
//   - A copied holder is connected before its derived part is constructed;
//     copy a holder only while its signals are not emitted in other threads.
//   - A thread that waits for a signal's emission (destroying a holder) must
//     not hold what that emission's slots wait for.
//   - Two signals whose slots emit each other, emitted from two threads, can
//     deadlock: each thread holds its own signal's lock while it waits for
//     the other's.
#pragma once

#include "zub/zub_export.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace sigslot {

class single_threaded
{
public:
    virtual ~single_threaded() = default;
    virtual void lock() {}
    virtual void unlock() {}
    virtual bool try_lock() { return true; }

    static void lock_graph() {}
    static void unlock_graph() {}

    void request_disconnect() {}
    void end_disconnect_request() {}
    void yield_to_disconnects() {}
};

// One recursive lock per object. A copy gets a lock of its own.
class ZUB_EXPORT multi_threaded_local
{
public:
    multi_threaded_local();
    multi_threaded_local(const multi_threaded_local&);
    multi_threaded_local& operator=(const multi_threaded_local&) { return *this; }
    virtual ~multi_threaded_local();
    virtual void lock();
    virtual void unlock();
    virtual bool try_lock();

    // The process-wide connection-graph lock (recursive), shared by every
    // library that uses this policy.
    static void lock_graph();
    static void unlock_graph();

    // A holder waits to disconnect from this signal (called under the graph
    // lock, balanced by end_disconnect_request).
    void request_disconnect() { m_awaited.fetch_add(1); }
    void end_disconnect_request() { m_awaited.fetch_sub(1); }
    // Before an emission: lets waiting holders take the lock first, unless
    // this thread holds it already (a nested emission).
    void yield_to_disconnects()
    {
        if (m_awaited.load() != 0)
            yieldToAwaitingHolders();
    }

private:
    void yieldToAwaitingHolders();

    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};   // the holding thread; written by it
    int m_depth = 0;                          // nesting of the holding thread
    std::atomic<int> m_awaited{0};            // holders waiting to disconnect
};

template <class mt_policy>
class lock_block
{
public:
    explicit lock_block(mt_policy* mutex)
        : m_mutex(mutex)
    {
        m_mutex->lock();
    }
    ~lock_block() { m_mutex->unlock(); }
    lock_block(const lock_block&) = delete;
    lock_block& operator=(const lock_block&) = delete;

private:
    mt_policy* m_mutex;
};

template <class mt_policy>
class graph_lock_block
{
public:
    graph_lock_block() { mt_policy::lock_graph(); }
    ~graph_lock_block() { mt_policy::unlock_graph(); }
    graph_lock_block(const graph_lock_block&) = delete;
    graph_lock_block& operator=(const graph_lock_block&) = delete;
};

template <class mt_policy>
class has_slots;

template <class mt_policy>
class _signal_base : public mt_policy
{
public:
    // Remove every connection to holder. Called by the holder with the graph
    // lock held; takes the signal's own lock.
    virtual void forgetHolder(has_slots<mt_policy>* holder) = 0;
    // Add, for every connection to oldHolder, the same connection to newHolder.
    virtual void copyHolderConnections(const has_slots<mt_policy>* oldHolder,
                                       has_slots<mt_policy>* newHolder) = 0;
};

template <class mt_policy = multi_threaded_local>
class has_slots : public mt_policy
{
public:
    using sender_set = std::set<_signal_base<mt_policy>*>;

    has_slots() = default;

    // The copy is connected to every signal the source is connected to.
    has_slots(const has_slots& other)
        : mt_policy()
    {
        for (int attempt = 0;; ++attempt) {
            {
                graph_lock_block<mt_policy> graph;
                bool busy = false;
                for (auto* sender : other.m_senders) {
                    // Already copied in an earlier attempt. A signal destroyed
                    // since then has left this set, so a new signal at its
                    // address is not mistaken for it.
                    if (m_senders.count(sender) != 0)
                        continue;
                    if (!sender->try_lock()) {
                        busy = true;
                        continue;
                    }
                    sender->copyHolderConnections(&other, this);
                    sender->unlock();
                    m_senders.insert(sender);
                }
                if (!busy)
                    return;
            }
            backOff(attempt);
        }
    }

    // Keeps this holder's own connections.
    has_slots& operator=(const has_slots&) { return *this; }

    virtual ~has_slots() { disconnect_all(); }

    void signal_connect(_signal_base<mt_policy>* sender)
    {
        graph_lock_block<mt_policy> graph;
        m_senders.insert(sender);
    }

    void signal_disconnect(_signal_base<mt_policy>* sender)
    {
        graph_lock_block<mt_policy> graph;
        m_senders.erase(sender);
        // The signal is still alive here (it is disconnecting or going away).
        stopAwaiting(sender);
    }

    // Removes every connection to this holder. Waits while a connected signal
    // emits in another thread.
    void disconnect_all()
    {
        for (int attempt = 0;; ++attempt) {
            {
                graph_lock_block<mt_policy> graph;
                for (auto it = m_senders.begin(); it != m_senders.end();) {
                    auto* sender = *it;
                    if (!sender->try_lock()) {
                        ++it;
                        continue;
                    }
                    sender->forgetHolder(this);
                    sender->unlock();
                    stopAwaiting(sender);
                    it = m_senders.erase(it);
                }
                if (m_senders.empty())
                    return;
                // The signals left are emitting: their next emission waits
                // until this holder has had its turn.
                for (auto* sender : m_senders)
                    awaitSender(sender);
            }
            backOff(attempt);
        }
    }

private:
    // Both under the graph lock. A signal is marked at most once per holder;
    // the mark is taken back when the holder has left the signal or the
    // signal has left the holder, so it never outlives the signal.
    void awaitSender(_signal_base<mt_policy>* sender)
    {
        if (m_awaiting.insert(sender).second)
            sender->request_disconnect();
    }
    void stopAwaiting(_signal_base<mt_policy>* sender)
    {
        if (m_awaiting.erase(sender) != 0)
            sender->end_disconnect_request();
    }

    static void backOff(int attempt)
    {
        if (attempt < 16)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    sender_set m_senders;
    sender_set m_awaiting;   // signals marked as awaited by this holder
};

// Connections ---------------------------------------------------------------

// The destination object whose has_slots part is holder, found with the same
// base offset as in sample. A plain static_cast would be checked against the
// dynamic type, but cloneFor is called while the holder's copy constructor
// runs, before the derived object exists.
template <class dest_type, class mt_policy>
dest_type* holderAs(has_slots<mt_policy>* holder, dest_type* sample)
{
    has_slots<mt_policy>* sampleBase = sample;
    const std::ptrdiff_t offset = reinterpret_cast<char*>(sampleBase) - reinterpret_cast<char*>(sample);
    return reinterpret_cast<dest_type*>(reinterpret_cast<char*>(holder) - offset);
}

// The connection to one member function of one destination; Args are the
// signal's argument types.
template <class mt_policy, class... Args>
class _connection_base
{
public:
    virtual ~_connection_base() = default;
    virtual has_slots<mt_policy>* target() const = 0;
    virtual void invoke(Args... args) = 0;
    virtual std::unique_ptr<_connection_base> clone() const = 0;
    virtual std::unique_ptr<_connection_base> cloneFor(has_slots<mt_policy>* newTarget) const = 0;
};

template <class dest_type, class mt_policy, class... Args>
class _connection : public _connection_base<mt_policy, Args...>
{
public:
    using method = void (dest_type::*)(Args...);

    _connection(dest_type* object, method pmemfun)
        : m_object(object)
        , m_pmemfun(pmemfun)
    {
    }
    has_slots<mt_policy>* target() const override { return m_object; }
    // Every slot of an emission gets the same arguments: pass them on as
    // they are, never moved.
    void invoke(Args... args) override { (m_object->*m_pmemfun)(args...); }
    std::unique_ptr<_connection_base<mt_policy, Args...>> clone() const override
    {
        return std::make_unique<_connection>(*this);
    }
    std::unique_ptr<_connection_base<mt_policy, Args...>> cloneFor(
        has_slots<mt_policy>* newTarget) const override
    {
        return std::make_unique<_connection>(holderAs(newTarget, m_object), m_pmemfun);
    }

private:
    dest_type* m_object;
    method m_pmemfun;
};

template <class mt_policy>
using _connection_base0 = _connection_base<mt_policy>;
template <class arg1_type, class mt_policy>
using _connection_base1 = _connection_base<mt_policy, arg1_type>;
template <class arg1_type, class arg2_type, class mt_policy>
using _connection_base2 = _connection_base<mt_policy, arg1_type, arg2_type>;

template <class dest_type, class mt_policy>
using _connection0 = _connection<dest_type, mt_policy>;
template <class dest_type, class arg1_type, class mt_policy>
using _connection1 = _connection<dest_type, mt_policy, arg1_type>;
template <class dest_type, class arg1_type, class arg2_type, class mt_policy>
using _connection2 = _connection<dest_type, mt_policy, arg1_type, arg2_type>;

// Signal bases --------------------------------------------------------------

// The connection list, connecting and emitting, shared by the signals of
// every arity (Args are the signal's argument types). Connections
// removed while the signal emits on this thread (a slot disconnecting itself,
// or deleting a holder) are only marked and freed when the outermost emission
// ends, so the emission loop never steps on freed entries.
template <class mt_policy, class... Args>
class _signal_list : public _signal_base<mt_policy>
{
public:
    using connection_base = _connection_base<mt_policy, Args...>;

    _signal_list() = default;

    _signal_list(const _signal_list& other)
        : _signal_base<mt_policy>()
    {
        lock_block<mt_policy> lock(const_cast<_signal_list*>(&other));
        graph_lock_block<mt_policy> graph;
        for (const auto& entry : other.m_connected) {
            if (entry.removed)
                continue;
            entry.connection->target()->signal_connect(this);
            m_connected.push_back(Entry{entry.connection->clone(), false});
        }
    }

    _signal_list& operator=(const _signal_list&) = delete;

    ~_signal_list() override { disconnectAll(); }

    bool empty() const
    {
        lock_block<mt_policy> lock(const_cast<_signal_list*>(this));
        for (const auto& entry : m_connected)
            if (!entry.removed)
                return false;
        return true;
    }

    void disconnectAll()
    {
        lock_block<mt_policy> lock(this);
        graph_lock_block<mt_policy> graph;
        for (auto& entry : m_connected) {
            if (!entry.removed)
                entry.connection->target()->signal_disconnect(this);
        }
        removeWhere([](const Entry&) { return true; });
    }

    // Removes every connection to holder.
    void disconnect(has_slots<mt_policy>* holder)
    {
        lock_block<mt_policy> lock(this);
        graph_lock_block<mt_policy> graph;
        bool found = false;
        removeWhere([&](const Entry& entry) {
            const bool match = entry.connection->target() == holder;
            found = found || match;
            return match;
        });
        if (found)
            holder->signal_disconnect(this);
    }

    void forgetHolder(has_slots<mt_policy>* holder) override
    {
        lock_block<mt_policy> lock(this);
        removeWhere([holder](const Entry& entry) { return entry.connection->target() == holder; });
    }

    void copyHolderConnections(const has_slots<mt_policy>* oldHolder, has_slots<mt_policy>* newHolder) override
    {
        lock_block<mt_policy> lock(this);
        // Only the entries present now: the appended clones are not copied again.
        const std::size_t count = m_connected.size();
        auto it = m_connected.begin();
        for (std::size_t i = 0; i < count; ++i, ++it) {
            if (!it->removed && it->connection->target() == oldHolder)
                m_connected.push_back(Entry{it->connection->cloneFor(newHolder), false});
        }
    }

    template <class desttype>
    void connect(desttype* pclass, void (desttype::*pmemfun)(Args...))
    {
        lock_block<mt_policy> lock(this);
        graph_lock_block<mt_policy> graph;
        using connection = _connection<desttype, mt_policy, Args...>;
        m_connected.push_back(Entry{std::make_unique<connection>(pclass, pmemfun), false});
        pclass->signal_connect(this);
    }

    // Calls, under the signal's lock, every connection that was there when
    // the emission began and has not been removed since, in connection order.
    void emit(Args... args)
    {
        this->yield_to_disconnects();
        lock_block<mt_policy> lock(this);
        EmitScope scope(*this);
        const std::size_t count = m_connected.size();
        auto it = m_connected.begin();
        for (std::size_t i = 0; i < count; ++i) {
            auto current = it++;
            if (!current->removed)
                current->connection->invoke(args...);
        }
    }

    void operator()(Args... args) { emit(args...); }

private:
    struct Entry
    {
        std::unique_ptr<connection_base> connection;
        bool removed;
    };

    class EmitScope
    {
    public:
        explicit EmitScope(_signal_list& signal)
            : m_signal(signal)
        {
            ++m_signal.m_emitDepth;
        }
        ~EmitScope()
        {
            if (--m_signal.m_emitDepth == 0 && m_signal.m_hasRemoved) {
                m_signal.m_connected.remove_if([](const Entry& entry) { return entry.removed; });
                m_signal.m_hasRemoved = false;
            }
        }
        EmitScope(const EmitScope&) = delete;
        EmitScope& operator=(const EmitScope&) = delete;

    private:
        _signal_list& m_signal;
    };

    template <class Pred>
    void removeWhere(Pred pred)
    {
        if (m_emitDepth == 0) {
            m_connected.remove_if([&](const Entry& entry) { return entry.removed || pred(entry); });
            return;
        }
        for (auto& entry : m_connected) {
            if (!entry.removed && pred(entry)) {
                entry.removed = true;
                m_hasRemoved = true;
            }
        }
    }

    std::list<Entry> m_connected;
    int m_emitDepth = 0;
    bool m_hasRemoved = false;
};

template <class mt_policy>
class _signal_base0 : public _signal_list<mt_policy>
{
};

template <class arg1_type, class mt_policy>
class _signal_base1 : public _signal_list<mt_policy, arg1_type>
{
};

template <class arg1_type, class arg2_type, class mt_policy>
class _signal_base2 : public _signal_list<mt_policy, arg1_type, arg2_type>
{
};

// Signals -------------------------------------------------------------------
//
// Each disconnects in its own, most derived destructor, before the base
// destructors rewrite the virtual table pointer that holders in other threads
// read when they lock the signal.

template <class mt_policy = multi_threaded_local>
class signal0 : public _signal_base0<mt_policy>
{
public:
    signal0() = default;
    signal0(const signal0&) = default;
    signal0& operator=(const signal0&) = delete;
    ~signal0() override { this->disconnectAll(); }
};

template <class arg1_type, class mt_policy = multi_threaded_local>
class signal1 : public _signal_base1<arg1_type, mt_policy>
{
public:
    signal1() = default;
    signal1(const signal1&) = default;
    signal1& operator=(const signal1&) = delete;
    ~signal1() override { this->disconnectAll(); }
};

template <class arg1_type, class arg2_type, class mt_policy = multi_threaded_local>
class signal2 : public _signal_base2<arg1_type, arg2_type, mt_policy>
{
public:
    signal2() = default;
    signal2(const signal2&) = default;
    signal2& operator=(const signal2&) = delete;
    ~signal2() override { this->disconnectAll(); }
};

// One shared instance for the default policy, so that its type information
// is the same in every library.
extern template class ZUB_EXPORT has_slots<multi_threaded_local>;

} // namespace sigslot
