/*
 * Checks that text passes through PrintDiagnostic unchanged to the chosen stream, and that
 * DiagnosticThrottle drops and counts repeats by a clock the tests set by hand, so nothing here
 * waits for real time.
 */
#include "core/Diagnostic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::uint64_t fakeNow = 0;
std::uint64_t fakeClock() { return fakeNow; }

} // namespace

TEST(Diagnostic, TextGoesOutAsWrittenOnItsStream)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PrintDiagnostic("no end of line");
    PrintDiagnostic("to the error stream\n", DiagnosticStream::Error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no end of line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the error stream\n");
}

// A repeated kind is printed once a second: the first as it stands, those
// within the second counted and reported with the next one printed.
TEST(Diagnostic, ThrottleHoldsAKindToOneLineAnIntervalAndCountsTheRest)
{
    fakeNow = 5000;
    DiagnosticThrottle throttle(1000, fakeClock);
    testing::internal::CaptureStdout();
    throttle.Print("-- first\n");
    for (int i = 0; i < 300; ++i) {
        fakeNow += 3;
        // The 300 steps of 3 end at 5900, short of 6000 where the interval begun at 5000 runs out,
        // so none is printed.
        throttle.Print("-- again\n");
    }
    EXPECT_EQ(throttle.HeldBack(), 300u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-- first\n");

    testing::internal::CaptureStdout();
    // Exactly 1000 after the first line: the end of the interval already counts as due.
    fakeNow = 6000;
    throttle.Print("-- later\n");
    fakeNow = 7000;
    throttle.Print("-- quiet since\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-- later\n-- (300 more of this kind held back)\n-- quiet since\n");
    EXPECT_EQ(throttle.HeldBack(), 0u);
}

TEST(Diagnostic, EachThrottleCountsItsOwnKind)
{
    // Even at time 0 a throttle's first call must be due.
    fakeNow = 0;
    DiagnosticThrottle a(1000, fakeClock), b(1000, fakeClock);
    EXPECT_TRUE(a.Due());
    EXPECT_TRUE(b.Due());
    EXPECT_FALSE(a.Due());
    EXPECT_EQ(a.HeldBack(), 1u);
    EXPECT_EQ(b.HeldBack(), 0u);
}
