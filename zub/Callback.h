// Callbacks: small value objects that hold one bound member function (object
// and method) and are invoked like a function. The binding lives in an inline
// buffer, so creating, copying and invoking a callback never allocates.
// Callbacks carry no lock; an invocation runs in the caller's thread.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace cb {

namespace detail {

template <typename R, typename... Args>
class CallbackBase
{
public:
    // The bound function object: virtual operations, then what it binds.
    class Base
    {
    public:
        virtual R invoke(Args... args) const = 0;
        virtual bool isEqual(const Base& other) const = 0;
        virtual bool isLess(const Base& other) const = 0;
        virtual const void* target() const = 0;
        // Copy of this binding built in the given buffer.
        virtual Base* cloneInto(void* buffer) const = 0;

    protected:
        ~Base() = default;
    };

    template <typename T, typename Method>
    class BoundMethod : public Base
    {
    public:
        BoundMethod(T* object, Method method)
            : m_object(object)
            , m_method(method)
        {
        }

        R invoke(Args... args) const override { return (m_object->*m_method)(std::forward<Args>(args)...); }

        bool isEqual(const Base& other) const override
        {
            if (typeid(other) != typeid(*this))
                return false;
            const auto& o = static_cast<const BoundMethod&>(other);
            return o.m_object == m_object && o.m_method == m_method;
        }

        // By object address, then by the member function's bytes; bindings of
        // another class at the same address are ordered by their type.
        bool isLess(const Base& other) const override
        {
            if (target() != other.target())
                return std::less<const void*>()(target(), other.target());
            if (typeid(other) != typeid(*this))
                return typeid(*this).before(typeid(other));
            const auto& o = static_cast<const BoundMethod&>(other);
            return std::memcmp(&m_method, &o.m_method, sizeof(Method)) < 0;
        }

        const void* target() const override { return m_object; }

        Base* cloneInto(void* buffer) const override { return new (buffer) BoundMethod(*this); }

    private:
        T* m_object;
        Method m_method;
    };

    // Member functions of T, non-const or const.
    template <typename T>
    using ChildMethod = BoundMethod<T, R (T::*)(Args...)>;
    template <typename T>
    using ChildConstMethod = BoundMethod<T, R (T::*)(Args...) const>;

    static constexpr std::size_t kBufferSize = 40;

    CallbackBase() noexcept = default;

    template <typename T>
    CallbackBase(T* object, R (T::*method)(Args...))
    {
        bind<ChildMethod<T>>(object, method);
    }

    template <typename T>
    CallbackBase(T* object, R (T::*method)(Args...) const)
    {
        bind<ChildConstMethod<T>>(object, method);
    }

    CallbackBase(const CallbackBase& other)
        : m_function(other.m_function ? other.m_function->cloneInto(m_buffer) : nullptr)
    {
    }

    CallbackBase& operator=(const CallbackBase& other)
    {
        if (this != &other)
            m_function = other.m_function ? other.m_function->cloneInto(m_buffer) : nullptr;
        return *this;
    }

    ~CallbackBase() = default;

    R operator()(Args... args) const
    {
        if (m_function == nullptr)
            throw std::runtime_error("Attempting to invoke null callback.");
        return m_function->invoke(std::forward<Args>(args)...);
    }

    bool isEmpty() const { return m_function == nullptr; }
    explicit operator bool() const { return m_function != nullptr; }

    // The bound object, or null for an empty callback.
    const void* target() const { return m_function ? m_function->target() : nullptr; }

    void clear() { m_function = nullptr; }

    // Same bound class, object and member function (two empty callbacks are equal).
    bool operator==(const CallbackBase& other) const
    {
        if (m_function == nullptr || other.m_function == nullptr)
            return m_function == other.m_function;
        return m_function->isEqual(*other.m_function);
    }
    bool operator!=(const CallbackBase& other) const { return !(*this == other); }

    // A strict order for use as a key; empty callbacks come first.
    bool operator<(const CallbackBase& other) const
    {
        if (other.m_function == nullptr)
            return false;
        if (m_function == nullptr)
            return true;
        return m_function->isLess(*other.m_function);
    }

private:
    template <typename Bound, typename T, typename Method>
    void bind(T* object, Method method)
    {
        static_assert(sizeof(Bound) <= kBufferSize, "bound method does not fit the callback buffer");
        static_assert(alignof(Bound) <= alignof(std::max_align_t), "bound method alignment");
        static_assert(std::is_trivially_destructible<Bound>::value, "the buffer is never destroyed explicitly");
        // Without an object or a member function there is nothing to call:
        // the callback stays empty, so owners skip it and invoking it throws
        // instead of calling through a null pointer.
        if (object == nullptr || method == nullptr)
            return;
        m_function = new (m_buffer) Bound(object, method);
    }

    // Bindings are trivially destructible (a pointer and a member function
    // pointer), so the buffer needs no destructor call.
    alignas(std::max_align_t) unsigned char m_buffer[kBufferSize] = {};
    Base* m_function = nullptr;
};

} // namespace detail

template <typename R>
class Callback0 : public detail::CallbackBase<R>
{
public:
    using detail::CallbackBase<R>::CallbackBase;
};

template <typename R, typename A1>
class Callback1 : public detail::CallbackBase<R, A1>
{
public:
    using detail::CallbackBase<R, A1>::CallbackBase;
};

template <typename R, typename A1, typename A2>
class Callback2 : public detail::CallbackBase<R, A1, A2>
{
public:
    using detail::CallbackBase<R, A1, A2>::CallbackBase;
};

// Convenience: cb::make(object, &Class::method) deduces the callback type.
template <typename R, typename T>
Callback0<R> make(T* object, R (T::*method)())
{
    return Callback0<R>(object, method);
}

template <typename R, typename A1, typename T>
Callback1<R, A1> make(T* object, R (T::*method)(A1))
{
    return Callback1<R, A1>(object, method);
}

template <typename R, typename A1, typename A2, typename T>
Callback2<R, A1, A2> make(T* object, R (T::*method)(A1, A2))
{
    return Callback2<R, A1, A2>(object, method);
}

} // namespace cb
