// Several client threads on one axis: moves from one, polls and refused
// handles from the others. Every thread reads its own last error.
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace OrxTest {
namespace {

using MotionApiThreadsTest = CSimMotionTest;

TEST_F(MotionApiThreadsTest, PollersMoversAndRefusalsOnOneAxis)
{
    const dev_hdl lift = configuredAxis("Lift");
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;

    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (OXA_MoveToPos(lift, (i % 2) ? 50.0 : 0.0, OXA_MAXIMUM_VELOCITY, 0) != 0)
                ++failures;
        }
    });
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                double position = 0.0;
                if (OXA_GetAxisPosIs(lift, &position) != 0 || position < -0.001
                    || position > 50.001)
                    ++failures;
                const long reached = OXA_IsAxisTargetPosReached(lift);
                if (reached != 0 && reached != 1)
                    ++failures;
            }
        });
    }
    // Each refuses its own kind of handle and must read its own text.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (OXA_EnableAxis(0) != -22
                || lastError() != "The given device handle is not an axis handle.")
                ++failures;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (OXA_Enable(0) != -22
                || lastError() != "The given device handle is not an axis system handle.")
                ++failures;
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace OrxTest
