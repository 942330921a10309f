// The free-standing PID step.
#include "tests/support/LogCapture.h"

#include "orlix/driver/local/controller/controlloop/PIDAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using Orx::CPIDAlgorithm;
using Orx::CPIDParameters;

namespace {

// The list is positional: MaxU stands before MinU, and the fifth value, the tracking time, is
// fixed at 0 here.
CPIDParameters pidSet(double k, double ti, double td, double limit, double maxU, double minU,
                      double sampleTime = 100.0)
{
    return CPIDParameters({k, ti, td, limit, 0.0, maxU, minU, 0.0, 0.0, sampleTime}, "algorithm");
}

} // namespace

TEST(PIDAlgorithm, ProportionalOnlyIsKTimesTheErrorLimited)
{
    // The actual value comes first and the setpoint second: 2 x (4 - 1) = 6, while 2 x 40 = 80 and
    // -80 are cut to the limits.
    CPIDAlgorithm pid;
    pid.setParameters(pidSet(2.0, 0.0, 0.0, 0.0, 10.0, -10.0));
    EXPECT_EQ(6.0, pid.calculate(1.0, 4.0));
    EXPECT_EQ(10.0, pid.calculate(0.0, 40.0));
    EXPECT_EQ(-10.0, pid.calculate(40.0, 0.0));
}

TEST(PIDAlgorithm, ASampleTimeOverrideStaysForLaterSteps)
{
    // Ti 1 s: I grows by K x dt / Ti x e per step.
    CPIDAlgorithm pid;
    pid.setParameters(pidSet(1.0, 1.0, 0.0, 0.0, 100.0, -100.0));
    pid.calculate(0.0, 1.0, 50);                  // I = 0.05
    EXPECT_NEAR(1.05, pid.calculate(0.0, 1.0), 1e-12);   // u = 1 + 0.05, then I = 0.1
    EXPECT_NEAR(1.1, pid.calculate(0.0, 1.0, 0), 1e-12);   // back to 100 ms: I = 0.2
    EXPECT_NEAR(1.2, pid.calculate(0.0, 1.0), 1e-12);
    pid.calculate(0.0, 1.0, 5);                   // the override has no floor: I += 0.005
    EXPECT_NEAR(1.305, pid.calculate(0.0, 1.0), 1e-12);
}

TEST(PIDAlgorithm, AnEqualSetKeepsTheIntegralAnotherClearsIt)
{
    CPIDAlgorithm pid;
    pid.setParameters(pidSet(1.0, 1.0, 0.0, 0.0, 100.0, -100.0));
    // Leaves I = 0.1, which the equal set must keep for the next step to give 1.1.
    pid.calculate(0.0, 1.0);
    pid.setParameters(pidSet(1.0, 1.0, 0.0, 0.0, 100.0, -100.0));
    EXPECT_DOUBLE_EQ(1.1, pid.calculate(0.0, 1.0));
    pid.setParameters(pidSet(1.0, 1.0, 0.0, 0.0, 99.0, -100.0));
    EXPECT_DOUBLE_EQ(1.0, pid.calculate(0.0, 1.0));
}

TEST(PIDAlgorithm, DerivativeAndCopies)
{
    CPIDAlgorithm pid;
    pid.setParameters(pidSet(1.0, 0.0, 0.1, 2.0, 100.0, -100.0));
    EXPECT_EQ(-2.0, pid.calculate(3.0, 3.0));   // D = -3, limited to -2
    CPIDAlgorithm copy(pid);
    // The copy must carry the last actual value 3: both then get D = -1. Differentiating against 0
    // would give -4, limited to -2.
    EXPECT_EQ(pid.calculate(4.0, 4.0), copy.calculate(4.0, 4.0));
}

TEST(PIDAlgorithm, SetsWithoutTenValuesAreRefused)
{
    CPIDAlgorithm pid;
    EXPECT_THROW(pid.setParameters(CPIDParameters(std::vector<double>(9, 1.0), "short")), std::invalid_argument);
    // The refused set leaves the ten-value set from construction in place.
    EXPECT_EQ(10u, pid.parameters().data().size());
}

TEST(PIDAlgorithm, NonFiniteInputReturnsTheLastControlValueUnchanged)
{
    OrxTest::CLogCapture log("LocalLogger");
    CPIDAlgorithm pid;
    pid.setParameters(pidSet(1.0, 1.0, 0.1, 100.0, 100.0, -100.0));
    const double u = pid.calculate(1.0, 2.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Either argument can trigger the hold: first the actual value is not finite, then the
    // setpoint. The two calls in a row share one warning.
    EXPECT_EQ(u, pid.calculate(nan, 2.0));
    EXPECT_EQ(u, pid.calculate(1.0, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(1, log.countContaining("the control value is held"));
    CPIDAlgorithm reference;
    reference.setParameters(pidSet(1.0, 1.0, 0.1, 100.0, 100.0, -100.0));
    reference.calculate(1.0, 2.0);
    EXPECT_EQ(reference.calculate(1.5, 2.0), pid.calculate(1.5, 2.0));
}
