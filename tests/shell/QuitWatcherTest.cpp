// Quit requests among the loop's events in their order: SDL's quit event,
// Super+Q (under either name SDL gives Super), Ctrl+Q however quickly typed,
// and what a lost focus forgets.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "shell/QuitWatcher.h"
#include "support/SdlEvents.h"

namespace {

SDL_Event down(SDLKey sym) { return TestSupport::keyEvent(sym, SDL_KEYDOWN); }
SDL_Event up(SDLKey sym) { return TestSupport::keyEvent(sym, SDL_KEYUP); }

// The state bits say which kinds of focus changed, and gain says in which direction. One event may
// carry several bits, as FocusLostForgetsCtrl does.
SDL_Event focus(bool gain, Uint8 state)
{
    SDL_Event event{};
    event.type = SDL_ACTIVEEVENT;
    event.active.type = SDL_ACTIVEEVENT;
    event.active.gain = gain ? 1 : 0;
    event.active.state = state;
    return event;
}

SDL_Event quitEvent()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// One case: the events go in order to a single watcher, so what it remembers of earlier keys
// counts for later ones.
struct Sequence {
    std::string name;
    std::vector<SDL_Event> events;
    // The index of the event that must quit, -1 for none.
    int quitsAt;
};

// GoogleTest finds this by argument lookup and prints the name for a parameter; otherwise it would
// dump the bytes of the struct.
void PrintTo(const Sequence& sequence, std::ostream* out)
{
    *out << sequence.name;
}

class QuitSequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(QuitSequences, QuitExactlyWhereExpected)
{
    Game::QuitWatcher watcher;
    const Sequence& sequence = GetParam();
    // Each answer is checked, so quitting too early or a second time fails too. With quitsAt 2,
    // three events must give false, false, true; with -1 no index matches and each must give
    // false.
    for (std::size_t i = 0; i < sequence.events.size(); ++i)
        EXPECT_EQ(int(i) == sequence.quitsAt, watcher.Observe(sequence.events[i])) << "event " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Chords, QuitSequences,
    ::testing::Values(
        Sequence{"QuitEvent", {quitEvent()}, 0},
        Sequence{"PlainQ", {down(SDLK_q), up(SDLK_q)}, -1},
        Sequence{"MetaQ", {down(SDLK_LMETA), down(SDLK_q), up(SDLK_q)}, 2},
        Sequence{"SuperQ", {down(SDLK_LSUPER), down(SDLK_q), up(SDLK_q)}, 2},
        Sequence{"LeftCtrlQ", {down(SDLK_LCTRL), down(SDLK_q), up(SDLK_q)}, 2},
        Sequence{"RightCtrlQ", {down(SDLK_RCTRL), down(SDLK_q), up(SDLK_q)}, 2},
        Sequence{"RightMetaIsNotCommand", {down(SDLK_RMETA), down(SDLK_q), up(SDLK_q)}, -1},
        Sequence{"AltQ", {down(SDLK_LALT), down(SDLK_q), up(SDLK_q)}, -1},
        // A quick chord (a fast hand, `xdotool key ctrl+q`) lets the modifier
        // go before Q: the Q pressed under it still quits when released.
        Sequence{"SuperLetGoBeforeQ", {down(SDLK_LMETA), down(SDLK_q), up(SDLK_LMETA), up(SDLK_q)}, 3},
        Sequence{"CtrlLetGoBeforeQ", {down(SDLK_LCTRL), down(SDLK_q), up(SDLK_LCTRL), up(SDLK_q)}, 3},
        Sequence{"QuickChordThenPlainQ",
                 {down(SDLK_LCTRL), down(SDLK_q), up(SDLK_LCTRL), up(SDLK_q), down(SDLK_q), up(SDLK_q)}, 3},
        // A modifier released before Q goes down makes no chord.
        Sequence{"SuperReleasedBeforeQ", {down(SDLK_LMETA), up(SDLK_LMETA), down(SDLK_q), up(SDLK_q)}, -1},
        Sequence{"CtrlReleasedBeforeQ", {down(SDLK_LCTRL), up(SDLK_LCTRL), down(SDLK_q), up(SDLK_q)}, -1},
        // Q first, then the modifier: held at Q's release, it quits.
        Sequence{"QBeforeCtrl", {down(SDLK_q), down(SDLK_LCTRL), up(SDLK_q)}, 2},
        Sequence{"FocusLostForgetsAPressedChord",
                 {down(SDLK_LCTRL), down(SDLK_q), focus(false, SDL_APPINPUTFOCUS), up(SDLK_LCTRL), up(SDLK_q)}, -1},
        // One Ctrl let go while the other is still held keeps the chord.
        Sequence{"OtherCtrlStillHeld",
                 {down(SDLK_LCTRL), down(SDLK_RCTRL), up(SDLK_LCTRL), down(SDLK_q), up(SDLK_q)}, 4},
        Sequence{"FocusLostForgetsSuper", {down(SDLK_LMETA), focus(false, SDL_APPINPUTFOCUS), down(SDLK_q), up(SDLK_q)}, -1},
        Sequence{"FocusLostForgetsCtrl",
                 {down(SDLK_LCTRL), focus(false, SDL_APPINPUTFOCUS | SDL_APPACTIVE), up(SDLK_q)}, -1},
        // Only losing input focus forgets: the pointer leaving keeps the chord.
        Sequence{"MouseFocusLostKeepsSuper", {down(SDLK_LMETA), focus(false, SDL_APPMOUSEFOCUS), up(SDLK_q)}, 2},
        Sequence{"FocusGainedKeepsSuper", {down(SDLK_LMETA), focus(true, SDL_APPINPUTFOCUS), up(SDLK_q)}, 2},
        Sequence{"ChordAgainAfterFocusLoss",
                 {down(SDLK_LMETA), focus(false, SDL_APPINPUTFOCUS), down(SDLK_LMETA), up(SDLK_q)}, 3}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; });

} // namespace
