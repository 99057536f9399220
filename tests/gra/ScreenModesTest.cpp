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

struct BoundCase {
    ScreenModes::Modes listed;
    ScreenModes::Mode stored;
    ScreenModes::Mode opened;
};

std::ostream& operator<<(std::ostream& out, const BoundCase& c)
{
    out << c.stored.first << "x" << c.stored.second << " on";
    for (const ScreenModes::Mode& mode : c.listed)
        out << " " << mode.first << "x" << mode.second;
    return out;
}

class StoredSize : public ::testing::TestWithParam<BoundCase> {};

TEST_P(StoredSize, IsOpenedWhenTheScreenHoldsItElseTheLargestOffered)
{
    const BoundCase& c = GetParam();
    EXPECT_EQ(ScreenModes::Within(c.listed, c.stored.first, c.stored.second), c.opened) << c;
}

const ScreenModes::Modes usual{{1024, 768}, {800, 600}, {640, 480}};
// Not largest first, and a wide mode larger than the squarer one.
const ScreenModes::Modes mixed{{800, 600}, {1280, 720}, {1024, 768}};

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredSize,
    ::testing::Values(
        BoundCase{usual, {4000, 3000}, {1024, 768}},
        // Too wide or too tall alone is too large: the largest size whole.
        BoundCase{usual, {1025, 768}, {1024, 768}}, BoundCase{usual, {1600, 600}, {1024, 768}},
        BoundCase{usual, {1024, 769}, {1024, 768}}, BoundCase{usual, {400, 1000}, {1024, 768}},
        // Held by a size the screen offers, listed or not.
        BoundCase{usual, {1024, 768}, {1024, 768}}, BoundCase{usual, {1000, 700}, {1000, 700}},
        BoundCase{usual, {320, 240}, {320, 240}},
        BoundCase{mixed, {1024, 768}, {1024, 768}}, BoundCase{mixed, {1280, 700}, {1280, 700}},
        BoundCase{mixed, {1100, 760}, {1280, 720}},
        // Of equal areas the first listed.
        BoundCase{{{1280, 720}, {960, 960}}, {2000, 2000}, {1280, 720}},
        // SDL listed nothing: the screen's size is not known.
        BoundCase{{}, {4000, 3000}, {4000, 3000}}));

TEST(ScreenModes, TheLargestIsOfGreatestAreaAndNoneForNothing)
{
    EXPECT_EQ(ScreenModes::Largest(usual), (ScreenModes::Mode{1024, 768}));
    EXPECT_EQ(ScreenModes::Largest(mixed), (ScreenModes::Mode{1280, 720}));
    EXPECT_EQ(ScreenModes::Largest({}), (ScreenModes::Mode{0, 0}));
}

} // namespace
