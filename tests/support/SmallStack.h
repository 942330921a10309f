// Runs a function on a thread of its own with a small stack, as a client's
// worker thread may have, and hands back what it threw.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace OrxTest {

inline void runOnSmallStack(const std::function<void()>& action, std::size_t stackBytes = 256 * 1024)
{
    struct SCall
    {
        const std::function<void()>* action;
        std::exception_ptr failure;
    } call{&action, nullptr};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* running = static_cast<SCall*>(argument);
            try {
                (*running->action)();
            } catch (...) {
                running->failure = std::current_exception();
            }
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attributes);
    if (created != 0)
        throw std::runtime_error("no thread with a small stack");
    pthread_join(thread, nullptr);
    if (call.failure)
        std::rethrow_exception(call.failure);
}

} // namespace OrxTest
