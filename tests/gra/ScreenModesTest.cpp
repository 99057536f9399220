// The sizes the screen offers, without a window: the chooser's list and the
// bound on a stored size at start-up.
#include <gtest/gtest.h>

#include <ostream>

#include "gra/ScreenModes.h"

namespace {

using Gra::ScreenModes;

TEST(ScreenModes, TheListedSizesAreOfferedInTheirOrderElseTheWindowsOwn)
{
    const ScreenModes::Modes listed{{1024, 768}, {800, 600}, {640, 480}};
    EXPECT_EQ(ScreenModes::Offered(listed, 700, 500), listed);
    EXPECT_EQ(ScreenModes::Offered(listed, 800, 600), listed);
    EXPECT_EQ(ScreenModes::Offered({}, 700, 500), (ScreenModes::Modes{{700, 500}}));
}

} // namespace
