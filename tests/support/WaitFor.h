// Polls a condition until it holds or a generous limit passes, for tests
// that watch another thread and must pass on a loaded machine.
#pragma once

#include <chrono>
#include <thread>

namespace OrxTest {

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace OrxTest
