// The error box's callbacks and states, without a window.
#include "menu/ErrorBox.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Game::ErrorBox;
using MenuTest::RecordingHost;

// Handed to the callbacks as their void pointer. The order of runs is the order in which callbacks
// ran; box stays null unless the test's callback has to reach back into the box.
struct Log {
    std::vector<std::string> runs;
    ErrorBox* box = nullptr;
};

void first(void* data)
{
    static_cast<Log*>(data)->runs.push_back("first");
}

void second(void* data)
{
    static_cast<Log*>(data)->runs.push_back("second");
}

// What ending a game does in the shell: the game ends, and the box goes.
void hidesAgain(void* data)
{
    auto* log = static_cast<Log*>(data);
    log->runs.push_back("hides again");
    // This call comes from inside the outer Hide. If the callback were still pending at this point
    // it would be entered again and recurse.
    log->box->Hide();
    log->box->Dismiss();
}

void showsAnother(void* data)
{
    auto* log = static_cast<Log*>(data);
    log->runs.push_back("shows another");
    // Shows a new message while the old Hide is still on the stack, with a different callback
    // pending, so the outer Hide must not clear the box after the callback returns.
    log->box->SetMessage(first, log, L"Again", L"Another problem");
}

TEST(ErrorBox, HidingAHiddenBoxRunsNothing)
{
    // A null renderer is enough here, as state and callbacks work without a window.
    ErrorBox box(nullptr);
    EXPECT_FALSE(box.IsShown());
    box.Hide();
    box.Dismiss();
    EXPECT_FALSE(box.IsShown());
    EXPECT_FALSE(box.Prompt().empty());
}

TEST(ErrorBox, EndGameEndsTheGameOnce)
{
    RecordingHost host;
    ErrorBox box(nullptr);
    // The host becomes a MenuHost pointer before it turns into void*, so casting back to MenuHost*
    // gives the right address even if that base sits at an offset.
    box.SetMessage(ErrorBox::EndGame, static_cast<Game::MenuHost*>(&host), L"Map not found", L"install it");
    EXPECT_TRUE(box.IsShown());
    EXPECT_EQ(box.Title(), L"Map not found");
    EXPECT_EQ(box.Message(), L"install it");
    box.Hide();
    EXPECT_EQ(host.gamesEnded, 1);
    EXPECT_FALSE(box.IsShown());
    box.Hide();
    EXPECT_EQ(host.gamesEnded, 1);

    box.ShowGameEndingMessage(&host, L"Server gone", L"");
    EXPECT_TRUE(box.IsShown());
    box.Hide();
    EXPECT_EQ(host.gamesEnded, 2);
}

TEST(ErrorBox, ASecondMessageReplacesThePendingCallback)
{
    Log log;
    ErrorBox box(nullptr);
    box.SetMessage(first, &log, L"One", L"1");
    box.SetMessage(second, &log, L"Two", L"2");
    EXPECT_EQ(box.Title(), L"Two");
    box.Hide();
    box.Hide();
    // The replaced callback is dropped, not run: two messages and two calls of Hide leave one
    // entry.
    EXPECT_EQ(log.runs, (std::vector<std::string>{"second"}));
}

TEST(ErrorBox, ACallbackThatHidesTheBoxRunsOnce)
{
    Log log;
    ErrorBox box(nullptr);
    log.box = &box;
    box.SetMessage(hidesAgain, &log, L"T", L"M");
    box.Hide();
    EXPECT_EQ(log.runs, (std::vector<std::string>{"hides again"}));
    EXPECT_FALSE(box.IsShown());
}

TEST(ErrorBox, ACallbackMayShowTheNextMessage)
{
    Log log;
    ErrorBox box(nullptr);
    log.box = &box;
    box.SetMessage(showsAnother, &log, L"T", L"M");
    box.Hide();
    EXPECT_TRUE(box.IsShown());
    EXPECT_EQ(box.Title(), L"Again");
    box.Hide();
    // The outer Hide logs "shows another", then the second Hide runs the callback which that one
    // installed.
    EXPECT_EQ(log.runs, (std::vector<std::string>{"shows another", "first"}));
}

TEST(ErrorBox, DismissDropsTheCallback)
{
    RecordingHost host;
    ErrorBox box(nullptr);
    box.ShowGameEndingMessage(&host, L"T", L"M");
    box.Dismiss();
    EXPECT_FALSE(box.IsShown());
    box.Hide();
    EXPECT_EQ(host.gamesEnded, 0);
}

TEST(ErrorBox, DestroyingAShownBoxRunsItsCallback)
{
    Log log;
    {
        // The inner scope destroys the box while log is still alive, so the destructor's callback
        // has somewhere to write.
        ErrorBox box(nullptr);
        box.SetMessage(first, &log, L"T", L"M");
    }
    EXPECT_EQ(log.runs, (std::vector<std::string>{"first"}));
}

TEST(ErrorBox, FrameIsMirroredAndUpsideDown)
{
    const ErrorBox::Frame f = ErrorBox::BuildFrame();
    // Vertex 0 is the top left corner, 15 the bottom right.
    EXPECT_FLOAT_EQ(f.positions[0], 0.0f);
    // Positions are x, y pairs with y pointing up: vertex k is at 2k and 2k + 1, so vertex 15 is
    // at 30 and 31.
    EXPECT_FLOAT_EQ(f.positions[1], 96.0f);
    EXPECT_FLOAT_EQ(f.positions[30], 300.0f);
    EXPECT_FLOAT_EQ(f.positions[31], 0.0f);
    // u runs 0, 0.25, 0.25, 0 across; v 0.5 at the top to 1.0 at the bottom.
    const float us[4] = {0.0f, 0.25f, 0.25f, 0.0f};
    const float vs[4] = {0.5f, 0.75f, 0.75f, 1.0f};
    for (int k = 0; k < 16; ++k) {
        // Four vertices to a row: k = 6 is column 2 of row 1, giving u 0.25 and v 0.75.
        EXPECT_FLOAT_EQ(f.texCoords[2 * k], us[k % 4]) << k;
        EXPECT_FLOAT_EQ(f.texCoords[2 * k + 1], vs[k / 4]) << k;
    }
    // The first quad, of row 0 and column 0, and the last.
    EXPECT_EQ(std::vector<unsigned>(f.indices, f.indices + 4), (std::vector<unsigned>{4, 5, 1, 0}));
    // Quads run bottom left, bottom right, top right, top left. The ninth starts at index 8 x 4 =
    // 32 and has vertex 10 as its top left.
    EXPECT_EQ(std::vector<unsigned>(f.indices + 32, f.indices + 36), (std::vector<unsigned>{14, 15, 11, 10}));
}

} // namespace
