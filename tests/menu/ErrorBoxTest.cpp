// The error box's callbacks and states, and how it lays out its lines,
// without a window.
#include "menu/ErrorBox.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Game::ErrorBox;
using MenuTest::RecordingHost;

// What the callbacks below leave behind: runs lists their names in call order, and box is set just
// by the tests whose callback acts on the box. A pending callback also runs when the box is
// destroyed, so a Log has to be declared before the box it serves.
struct Log {
    std::vector<std::string> runs;
    ErrorBox* box = nullptr;
};

// Gets the Log back from the untyped pointer given to SetMessage, so a test has to pass exactly a
// Log*.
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
    // This runs from inside the box's own Hide. Unless the box has let go of the callback before
    // calling it, the nested Hide would start it again without end.
    log->box->Hide();
    log->box->Dismiss();
}

void showsAnother(void* data)
{
    auto* log = static_cast<Log*>(data);
    log->runs.push_back("shows another");
    // Also called from within Hide, so the outer Hide must not clear or close anything once the
    // callback returns, or this new message would go with it. The same Log travels on as the data
    // of first.
    log->box->SetMessage(first, log, L"Again", L"Another problem");
}

TEST(ErrorBox, HidingAHiddenBoxRunsNothing)
{
    ErrorBox box(nullptr);
    EXPECT_FALSE(box.IsShown());
    box.Hide();
    box.Dismiss();
    EXPECT_FALSE(box.IsShown());
    // The prompt has its text before a message was ever set.
    EXPECT_FALSE(box.Prompt().empty());
}

TEST(ErrorBox, EndGameEndsTheGameOnce)
{
    RecordingHost host;
    ErrorBox box(nullptr);
    // The host travels as void*, which forgets its type. The cast to MenuHost* comes first because
    // a RecordingHost* turned into void* directly need not hold the address of its base.
    box.SetMessage(ErrorBox::EndGame, static_cast<Game::MenuHost*>(&host), L"Map not found", L"install it");
    EXPECT_TRUE(box.IsShown());
    EXPECT_EQ(box.Title(), L"Map not found");
    EXPECT_EQ(box.Message(), L"install it");
    box.Hide();
    EXPECT_EQ(host.gamesEnded, 1);
    EXPECT_FALSE(box.IsShown());
    // The first Hide used the callback up, so the count stays at 1.
    box.Hide();
    EXPECT_EQ(host.gamesEnded, 1);

    // A hidden box can be used again, and an empty message text does not keep it from showing.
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
    // Replacing drops the older callback without running it: after two Hides the log holds
    // "second" alone.
    box.SetMessage(second, &log, L"Two", L"2");
    EXPECT_EQ(box.Title(), L"Two");
    box.Hide();
    box.Hide();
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
    // The first Hide ran showsAnother, which left first pending for the second Hide.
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
        // The inner block ends the box's life before the log is read, without a call to Hide.
        ErrorBox box(nullptr);
        box.SetMessage(first, &log, L"T", L"M");
    }
    EXPECT_EQ(log.runs, (std::vector<std::string>{"first"}));
}

TEST(ErrorBox, FrameIsMirroredAndUpsideDown)
{
    // The frame is a grid of 4 by 4 vertices, row by row from the top. Vertex k has its x at 2k
    // and its y at 2k + 1, with y growing upwards.
    const ErrorBox::Frame f = ErrorBox::BuildFrame();
    // Vertex 0 is the top left corner, 15 the bottom right.
    EXPECT_FLOAT_EQ(f.positions[0], 0.0f);
    EXPECT_FLOAT_EQ(f.positions[1], 96.0f);
    EXPECT_FLOAT_EQ(f.positions[30], 300.0f);
    EXPECT_FLOAT_EQ(f.positions[31], 0.0f);
    // u runs 0, 0.25, 0.25, 0 across; v 0.5 at the top to 1.0 at the bottom.
    const float us[4] = {0.0f, 0.25f, 0.25f, 0.0f};
    const float vs[4] = {0.5f, 0.75f, 0.75f, 1.0f};
    for (int k = 0; k < 16; ++k) {
        // Four vertices make a row: k = 6 is column 2 of row 1, so u is 0.25 and v is 0.75. Since
        // u returns to 0 at the right edge, the right side mirrors the left.
        EXPECT_FLOAT_EQ(f.texCoords[2 * k], us[k % 4]) << k;
        EXPECT_FLOAT_EQ(f.texCoords[2 * k + 1], vs[k / 4]) << k;
    }
    // The first quad, of row 0 and column 0, and the last.
    EXPECT_EQ(std::vector<unsigned>(f.indices, f.indices + 4), (std::vector<unsigned>{4, 5, 1, 0}));
    // Nine quads of four indices make 36, so the last one starts at 32. It goes counter-clockwise
    // from its lower left corner, as the first does.
    EXPECT_EQ(std::vector<unsigned>(f.indices + 32, f.indices + 36), (std::vector<unsigned>{14, 15, 11, 10}));
}

// ---- layout --------------------------------------------------------------

// Every character 10 pixels wide.
float tenEach(const std::wstring& text)
{
    // A fixed width turns the expected breaks into plain arithmetic: a room of 120 holds 12
    // characters.
    return 10.0f * float(text.size());
}

using Lines = std::vector<std::wstring>;

TEST(ErrorBoxLines, BrokenAtLineEndsBlanksAndSlashes)
{
    struct Row {
        const char* what;
        const wchar_t* message;
        // In the units of the measuring function. At 120 the piece "/aaaa/bbbb/" fits with 110,
        // but "cccc/dddd.png" needs 130 and is broken again.
        float room;
        // The "..." line counts towards this limit: ten lines under a limit of 5 leave two, the
        // dots and two. When room is short the end of the message is kept, and 0 is taken as 1.
        std::size_t maxLines;
        Lines lines;
    } const rows[] = {
        {"one short line", L"Map not installed", 300, 5, {L"Map not installed"}},
        {"nothing", L"", 300, 5, {}},
        {"a failure's lines, their tabs dropped",
         L"In file src/res/Image.cpp at line 154:\n\tLoading PNG file a.png:\n\tCould not open file", 1000, 5,
         {L"In file src/res/Image.cpp at line 154:", L"Loading PNG file a.png:", L"Could not open file"}},
        {"a path after its slashes", L"/aaaa/bbbb/cccc/dddd.png", 120, 5, {L"/aaaa/bbbb/", L"cccc/", L"dddd.png"}},
        {"words after their blanks", L"could not open the file", 100, 5, {L"could not", L"open the", L"file"}},
        {"a word with no break where it fills the room", L"abcdefghijklm", 50, 5,
         {L"abcde", L"fghij", L"klm"}},
        {"empty lines and blanks around", L"  one  \n\n\t\ttwo\r\n", 1000, 5, {L"one", L"two"}},
        {"a tab inside", L"a\tb", 1000, 5, {L"a b"}},
        {"too many: the first and the last around ...", L"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 1000, 5,
         {L"1", L"2", L"...", L"9", L"10"}},
        {"room for two", L"1\n2\n3", 1000, 2, {L"...", L"3"}},
        {"room for one: what went wrong", L"1\n2\n3", 1000, 1, {L"3"}},
        {"room for none is room for one", L"1\n2", 1000, 0, {L"2"}},
        {"no room at all: a character a line", L"ab", 1, 5, {L"a", L"b"}},
    };
    for (const Row& row : rows) {
        const Lines lines = ErrorBox::BreakLines(row.message, row.room, row.maxLines, tenEach);
        EXPECT_EQ(lines, row.lines) << row.what;
        for (const std::wstring& line : lines) {
            // A lone character may be wider than the room, as 10 is against 1. Each line has to
            // take at least one, or breaking would never get to the end.
            if (line.size() > 1) {
                EXPECT_LE(tenEach(line), row.room) << row.what;
            }
        }
    }
}

TEST(ErrorBoxLayout, AShortMessageKeepsTheBoxAtItsPlace)
{
    // The message is 170 wide and the title 200; with 42 added both stay under 300, so the least
    // width stands. The bottom is 480 - 26 - 96 = 358.
    const ErrorBox::Layout box = ErrorBox::LayOut(640, 480, L"Map not installed", tenEach, 200, 250);
    EXPECT_FLOAT_EQ(box.left, 170.0f);
    EXPECT_FLOAT_EQ(box.bottom, 358.0f);
    EXPECT_FLOAT_EQ(box.width, 300.0f);
    EXPECT_FLOAT_EQ(box.height, 96.0f);
    EXPECT_EQ(box.lines, (Lines{L"Map not installed"}));
    // Centred on (640 - 10) / 2 as the title is.
    EXPECT_FLOAT_EQ(box.linesLeft, (630.0f - 170.0f) * 0.5f);
}

TEST(ErrorBoxLayout, LongLinesWidenTheBoxToTheWindowAndMoreLinesLowerItsBottom)
{
    // 80 characters: wider than any box of a 640 window, so broken.
    const std::wstring path = L"/" + std::wstring(39, L'a') + L"/" + std::wstring(39, L'b');
    const ErrorBox::Layout box =
        ErrorBox::LayOut(640, 480, L"In file x at line 1:\n\tLoading " + path + L":\n\tCould not open file", tenEach,
                         200, 250);
    // "Loading /" with the 39 letters and the slash is 49 characters, 490 wide. The rest of the
    // path would not fit behind it, so the break falls after the slash.
    EXPECT_EQ(box.lines, (Lines{L"In file x at line 1:", L"Loading /" + std::wstring(39, L'a') + L"/",
                                std::wstring(39, L'b') + L":", L"Could not open file"}));
    // Each line keeps 16 pixels of frame on both sides, though centred 5
    // pixels left of the box's centre.
    EXPECT_FLOAT_EQ(box.width, 490.0f + 42.0f);
    EXPECT_FLOAT_EQ(box.left, (640.0f - 532.0f) * 0.5f);
    // Three lines beyond the first add 16 each. The bottom drops by the same 48, so the top edge
    // stays at 454.
    EXPECT_FLOAT_EQ(box.height, 96.0f + 3 * 16.0f);
    EXPECT_FLOAT_EQ(box.bottom, 358.0f - 3 * 16.0f);
    float widest = 0;
    for (const std::wstring& line : box.lines)
        widest = std::max(widest, tenEach(line));
    EXPECT_FLOAT_EQ(box.linesLeft, (630.0f - widest) * 0.5f);
    // Exactly met here: the lines start at (630 - 490) / 2 = 70 and the box at 54.
    EXPECT_GE(box.linesLeft, box.left + 16.0f);
    EXPECT_LE(box.linesLeft + widest, box.left + box.width - 16.0f);

    // A word wider than the window is cut where the widest box, 10 pixels
    // of window left on either side, has no more room: 620 - 42 pixels.
    const ErrorBox::Layout cut = ErrorBox::LayOut(640, 480, std::wstring(100, L'x'), tenEach, 200, 250);
    // 578 has room for 57 whole characters of 10, which leaves 43 for the second line.
    EXPECT_EQ(cut.lines, (Lines{std::wstring(57, L'x'), std::wstring(43, L'x')}));
    EXPECT_FLOAT_EQ(cut.width, 570.0f + 42.0f);
    // A title wider than the message widens the box as well.
    EXPECT_FLOAT_EQ(ErrorBox::LayOut(640, 480, L"x", tenEach, 400, 250).width, 442.0f);
}

TEST(ErrorBoxLayout, TheBoxStaysInsideTheWindowWhateverTheMessage)
{
    std::wstring many;
    for (int i = 0; i < 100; ++i)
        many += L"line " + std::to_wstring(i) + L"\n";
    struct Size {
        float width, height;
        // The most lines that fit. At 640 by 480, 22 lines make 96 + 21 * 16 = 432, with the
        // bottom at 22; one more would put it at 6, inside the margin of 10.
        std::size_t lines;
    } const sizes[] = {{640, 480, 22}, {320, 240, 7}, {1024, 768, 40}};
    for (const Size& size : sizes) {
        const ErrorBox::Layout box = ErrorBox::LayOut(size.width, size.height, many, tenEach, 200, 250);
        EXPECT_EQ(box.lines.size(), size.lines) << size.width;
        EXPECT_EQ(box.lines.front(), L"line 0");
        EXPECT_EQ(box.lines.back(), L"line 99");
        EXPECT_GE(box.bottom, 10.0f) << size.width;
        // The top edge keeps its distance of 26 from the window's top at each size; a taller box
        // grows downwards.
        EXPECT_FLOAT_EQ(box.bottom + box.height, size.height - 26.0f);
        EXPECT_GE(box.left, 10.0f);
        EXPECT_LE(box.left + box.width, size.width - 10.0f);
    }
}

} // namespace
