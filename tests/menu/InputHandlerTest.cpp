// The controls' event tables, binding rules, names and stored bindings, fed
// with synthetic SDL events.
#include "menu/InputHandler.h"

#include "os/Localisator.h"
#include "os/UserDefaults.h"

#include "support/SdlEvents.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Game::InputHandler;
using namespace TestSupport;

// Filled by record and emptied by the fixture's constructor and by valueFor. Values of different
// controls land here alike, so a test using several has to clear it between them.
std::vector<float> sent;

void record(InputHandler*, float value)
{
    sent.push_back(value);
}

// The tests of one binary run in parallel processes that would share one
// preferences file, and these tests change the shared mouse factor: each
// process keeps its own.
const bool privateConfig = [] {
    // Static, so that the folder lasts as long as the process; a plain local would end with this
    // lambda, while the tests still need the path.
    static TestSupport::TempDir dir;
    // The 1 replaces a value inherited from the environment. This has to happen before the
    // standard defaults are first used, which is why it is done by an initialiser and not in a
    // test.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    return true;
}();

// A store reading the preferences file again, as the next start would.
OS::UserDefaults freshStore()
{
    const std::string& file = OS::UserDefaults::StandardDefaults()->FileName();
    // The constructor takes the folder and not the file, so the name is cut off at the last slash.
    return OS::UserDefaults(file.substr(0, file.rfind('/')));
}

std::string storedText(const std::string& key)
{
    OS::UserDefaults fresh = freshStore();
    // The caller owns the returned array and has to free it with delete[]; null means that the key
    // has no text. Reading through a new store shows what has reached the file, not just what the
    // running store holds in memory.
    char* text = fresh.GetStringForKey(key.c_str());
    std::string result = text ? text : "<none>";
    delete[] text;
    return result;
}

// Makes controls whose values end up in sent. The constructor resets the two things that tests
// share, the sent values and the mouse factor, so a test does not depend on which one ran before
// it.
class Controls : public ::testing::Test {
protected:
    Controls()
    {
        sent.clear();
        InputHandler::SetMouseFactor(0.5f);
    }
    // A control under a key of this test alone, with a stored binding when
    // one is given.
    std::unique_ptr<InputHandler> control(const char* stored, InputHandler::AxisMode mode = InputHandler::HalfAxis,
                                          InputHandler::Type type = InputHandler::Keyboard, unsigned code = SDLK_a,
                                          InputHandler::AxisPart part = InputHandler::Positive)
    {
        // The counter goes up with each control, giving "test_EventTable_1", "test_EventTable_2"
        // and so on. With a shared key, a control would read the binding left by an earlier one.
        const std::string key = std::string("test_") + testing::UnitTest::GetInstance()->current_test_info()->name() +
                                "_" + std::to_string(++made);
        // Has to be stored before the control is made, because the constructor is what reads it.
        // Without a stored text the constructor falls back on type, code and part.
        if (stored)
            OS::UserDefaults::StandardDefaults()->SetStringForKey(stored, key.c_str());
        return std::make_unique<InputHandler>(nullptr, key, mode, record, type, code, part);
    }
    // The value sent for one event, or NAN when none was sent.
    static float valueFor(InputHandler& handler, SDL_Event event)
    {
        // Values of earlier events have to go first, or an ignored event would seem to have sent
        // one.
        sent.clear();
        handler.HandleEvent(&event);
        if (sent.empty())
            return NAN;
        // One event sends at most one value, and the control keeps that same value as its last.
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.back(), handler.value);
        return sent.back();
    }
    int made = 0;
};

struct EventRow {
    const char* what;
    // Three numbers: type, code and part. In "4 2 1" they are a joystick axis, the axis numbered 2
    // and the negative part; part 0 is the positive one.
    const char* binding;
    InputHandler::AxisMode mode;
    SDL_Event event;
    // NAN works as the mark because a control has to send a real number, whatever the event.
    float value; // NAN: ignored, nothing sent
};

TEST_F(Controls, EventTable)
{
    const auto F = InputHandler::FullAxis;
    const auto H = InputHandler::HalfAxis;
    // Expected values follow from the scales. Mouse motion is multiplied by the factor 0.5 and
    // capped at 1: 3 gives 1.5, so 1. A half axis is the distance from the centre over 32768:
    // -8192 gives 0.25. A full axis runs backwards, (1 - v / 32768) / 2: 16384 gives 0.25, and
    // 32767 gives 1 / 65536, just above 0.
    const EventRow rows[] = {
        {"key down", "3 97 0", H, keyEvent(SDLK_a), 1.0f},
        {"key up", "3 97 0", H, keyEvent(SDLK_a, SDL_KEYUP), 0.0f},
        {"other key", "3 97 0", H, keyEvent(SDLK_b), NAN},
        {"key for a button", "2 97 0", H, keyEvent(SDLK_a), NAN},
        {"mouse button down", "2 3 0", H, mouseButton(3), 1.0f},
        {"mouse button up", "2 3 0", H, mouseButton(3, SDL_MOUSEBUTTONUP), 0.0f},
        {"other mouse button", "2 3 0", H, mouseButton(1), NAN},
        {"joystick button down", "7 4 0", H, joyButton(4), 1.0f},
        {"joystick button up", "7 4 0", H, joyButton(4, SDL_JOYBUTTONUP), 0.0f},
        {"other joystick button", "7 4 0", H, joyButton(5), NAN},
        {"mouse x", "1 0 0", H, mouseMotion(1, 9), 0.5f},
        {"mouse x clamped", "1 0 0", H, mouseMotion(3, 0), 1.0f},
        {"mouse y", "1 1 0", H, mouseMotion(9, 1), 0.5f},
        {"mouse x against the part", "1 0 0", H, mouseMotion(-1, 0), NAN},
        {"mouse x negative part", "1 0 1", H, mouseMotion(-1, 0), 0.5f},
        {"mouse x negative part, positive motion", "1 0 1", H, mouseMotion(1, 0), NAN},
        {"mouse motion of 0 passes", "1 0 1", H, mouseMotion(0, 5), 0.0f},
        {"mouse part filter whatever the mode", "1 0 0", F, mouseMotion(-2, 0), NAN},
        {"trackball x", "5 0 0", H, joyBall(1, 0), 0.5f},
        {"trackball y of another ball", "5 1 1", H, joyBall(0, -1, 3), 0.5f},
        {"trackball against the part", "5 1 0", H, joyBall(0, -1), NAN},
        {"half axis", "4 2 0", H, joyAxis(2, 16384), 0.5f},
        {"half axis against the part", "4 2 0", H, joyAxis(2, -16384), NAN},
        {"half axis negative part", "4 2 1", H, joyAxis(2, -8192), 0.25f},
        {"half axis negative part, positive value", "4 2 1", H, joyAxis(2, 100), NAN},
        {"half axis at -32768", "4 2 1", H, joyAxis(2, -32768), 1.0f},
        {"other axis", "4 2 0", H, joyAxis(1, 16384), NAN},
        {"full axis at -32768", "4 0 0", F, joyAxis(0, -32768), 1.0f},
        {"full axis centred", "4 0 0", F, joyAxis(0, 0), 0.5f},
        {"full axis at 32767", "4 0 0", F, joyAxis(0, 32767), 1.5258789e-5f}, // 0.0000153
        {"full axis ignores the part", "4 0 1", F, joyAxis(0, 16384), 0.25f},
        {"axis for a key binding", "3 0 0", F, joyAxis(0, 0), NAN},
        {"hat binding, hat event", "6 0 0", H, joyHat(0, SDL_HAT_UP), NAN},
        {"key binding, hat event", "3 97 0", H, joyHat(0, SDL_HAT_UP), NAN},
        {"unbound", "0 0 0", H, keyEvent(SDLK_a), NAN},
        {"unbound, focus change", "0 0 0", H, plainEvent(SDL_ACTIVEEVENT), NAN},
        {"unknown type is bound", "9 97 0", H, keyEvent(SDLK_a), NAN},
        {"focus change sends the last value", "3 97 0", H, plainEvent(SDL_ACTIVEEVENT), 0.0f},
        {"no event", "3 97 0", H, plainEvent(SDL_NOEVENT), 0.0f},
        {"quit", "3 97 0", H, plainEvent(SDL_QUIT), 0.0f},
        {"user event", "3 97 0", H, plainEvent(SDL_USEREVENT), 0.0f},
    };
    for (const EventRow& row : rows) {
        // A new control for each row, so its last value is 0 and a focus change or quit event
        // sends exactly that.
        auto handler = control(row.binding, row.mode);
        const float got = valueFor(*handler, row.event);
        // NAN is not equal to itself, so it has to be asked for with isnan. An ignored event must
        // also leave the control's last value alone.
        if (std::isnan(row.value)) {
            EXPECT_TRUE(std::isnan(got)) << row.what << ": sent " << got;
            EXPECT_EQ(handler->value, 0.0f) << row.what;
        } else {
            EXPECT_FLOAT_EQ(got, row.value) << row.what;
        }
    }
}

TEST_F(Controls, MouseFactorScalesMotion)
{
    auto handler = control("1 0 0");
    EXPECT_FLOAT_EQ(valueFor(*handler, mouseMotion(3, 0)), 1.0f); // 1.5, clamped
    // The control exists already and still follows the new factor: 3 x 0.1 = 0.3.
    InputHandler::SetMouseFactor(0.1f);
    EXPECT_FLOAT_EQ(valueFor(*handler, mouseMotion(3, 0)), 0.3f);
}

TEST_F(Controls, ANonFiniteMouseFactorNeverSendsNaN)
{
    // The factor may be set to "nan" or "inf" directly; the helicopter must
    // still get a number from 0 to 1.
    struct Row {
        float factor;
        SDL_Event event;
        // A product that is not a number, such as NAN x 3 or 0 x infinity, is sent as 0, while
        // infinity x 3 is capped at 1 like other large motion.
        float value;
    } const rows[] = {
        {NAN, mouseMotion(3, 0), 0.0f},
        {NAN, joyBall(2, 0), 0.0f},
        {INFINITY, mouseMotion(0, 4), 0.0f}, // 0 x inf
        {INFINITY, mouseMotion(3, 0), 1.0f},
    };
    for (const Row& row : rows) {
        // Made first: a new control reads the stored factor again, and a
        // stored factor that is no number reads as the default.
        auto mouse = control(row.event.type == SDL_MOUSEMOTION ? "1 0 0" : "5 0 0");
        InputHandler::SetMouseFactor(row.factor);
        sent.clear();
        // HandleEvent takes a pointer to a changeable event, and the row is const.
        SDL_Event event = row.event;
        mouse->HandleEvent(&event);
        // Stops here when nothing was sent, since sent[0] would then read past the end.
        ASSERT_EQ(sent.size(), 1u) << row.factor;
        // An exact comparison also catches NAN, which equals no expected value.
        EXPECT_EQ(sent[0], row.value) << row.factor;
        EXPECT_EQ(mouse->value, row.value) << row.factor;
    }
    InputHandler::SetMouseFactor(0.5f);
}

TEST_F(Controls, TheLastValueIsSentAgainOnOtherEvents)
{
    auto handler = control("3 97 0");
    // Called for its effect: the key going down leaves 1 as the last value, which the focus change
    // then sends again.
    valueFor(*handler, keyEvent(SDLK_a));
    EXPECT_FLOAT_EQ(valueFor(*handler, plainEvent(SDL_ACTIVEEVENT)), 1.0f);

    // Inverted: -1 while held, then clamped to 0 and sent as -0.
    auto inverted = control("3 97 0");
    // The value is negated after it was held to the range from 0 to 1, so a pressed key gives -1.
    // That -1 is kept, and the next focus change raises it to 0 and negates it once more.
    inverted->inverted = true;
    EXPECT_EQ(valueFor(*inverted, keyEvent(SDLK_a)), -1.0f);
    const float again = valueFor(*inverted, plainEvent(SDL_ACTIVEEVENT));
    EXPECT_EQ(again, 0.0f);
    // -0 compares equal to 0, so the sign bit is what tells that the negation took place.
    EXPECT_TRUE(std::signbit(again));
    const float up = valueFor(*inverted, keyEvent(SDLK_a, SDL_KEYUP));
    EXPECT_EQ(up, 0.0f);
    EXPECT_TRUE(std::signbit(up));
}

TEST_F(Controls, AStoredHatBindingNeverReacts)
{
    auto hat = control("6 0 0");
    // Bound means that the type is not 0; it does not promise that an event can move the control.
    EXPECT_TRUE(hat->bound);
    SDL_Event e = joyHat(0, SDL_HAT_LEFT);
    EXPECT_NO_THROW(hat->HandleEvent(&e));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(hat->currentlyBoundName(), L"");
}

// ---- stored bindings -----------------------------------------------------

struct ParseRow {
    const char* text;
    // What the three variables hold after parsing, starting from the defaults 3, 97 and 1.
    std::uint32_t type, code, part;
};

// Numbers are read from left to right, and the first one that cannot be read ends the parsing:
// "4294967296 5 0" is one too large for 32 bits, so the 5 is not used either. "3 100x 0" still
// yields 100, but the x hides the part. A minus sign makes a number unreadable, and a fourth
// number is ignored.
TEST(BindingText, ParsedWithRangeChecks)
{
    // Defaults 3, 97, 1 where nothing readable stands.
    const ParseRow rows[] = {
        {"3 100 0", 3, 100, 0},
        {"3 100", 3, 100, 1},
        {"  4\t2  0", 4, 2, 0},
        {"7 4 0 9", 7, 4, 0},
        {"", 3, 97, 1},
        {"x 1 0", 3, 97, 1},
        {"-1 2 0", 3, 97, 1},
        {"3 -1 0", 3, 97, 1},
        {"1 0 -1", 1, 0, 1},
        {"4294967295 4294967295 4294967295", 4294967295u, 4294967295u, 4294967295u},
        {"4294967296 5 0", 3, 97, 1},
        {"3 99999999999999999999999 0", 3, 97, 1},
        {"3 100x 0", 3, 100, 1},
        {"2 5,0", 2, 5, 1},
    };
    for (const ParseRow& row : rows) {
        // The arguments are both input and output: a variable whose number is missing keeps what
        // it held before the call. The default part of 1 differs from the 0 in most texts, so a
        // part that was not read shows.
        std::uint32_t type = 3, code = 97, part = 1;
        InputHandler::ParseBinding(row.text, type, code, part);
        EXPECT_EQ(type, row.type) << row.text;
        EXPECT_EQ(code, row.code) << row.text;
        EXPECT_EQ(part, row.part) << row.text;
    }
}

TEST_F(Controls, TwoNumbersKeepTheDefaultPart)
{
    // The fallback differs from the text in type and code, so the checks show which source each
    // value came from: type and code from the text, the part from the fallback.
    auto handler = control("3 100", InputHandler::HalfAxis, InputHandler::MouseAxis, 0, InputHandler::Negative);
    EXPECT_EQ(handler->type, InputHandler::Keyboard);
    EXPECT_EQ(handler->code, 100u);
    EXPECT_EQ(handler->axisPart, InputHandler::Negative);
    EXPECT_FLOAT_EQ(valueFor(*handler, keyEvent(SDLK_d)), 1.0f);
}

TEST_F(Controls, UnboundControls)
{
    // Type 0 stands for no binding. It is a stored choice, so the keyboard default given to the
    // constructor does not take its place.
    auto stored = control("0 0 0");
    EXPECT_FALSE(stored->bound);
    EXPECT_EQ(stored->currentlyBoundName(), L"");
    EXPECT_EQ(stored->PreferenceValue(), "0 0 0");

    // The default is registered once and kept.
    auto fresh = control(nullptr, InputHandler::HalfAxis, InputHandler::Keyboard, SDLK_w, InputHandler::Positive);
    // Making the control has already written its default to the file, 119 being the code of
    // SDLK_w.
    EXPECT_EQ(storedText(fresh->preferenceKey), "3 119 0");
    fresh->unbind();
    EXPECT_FALSE(fresh->bound);
    EXPECT_EQ(fresh->type, InputHandler::None);
    // Unbinding is written at once. Removing the key instead would bring the default back at the
    // next start.
    EXPECT_EQ(storedText(fresh->preferenceKey), "0 0 0");
    SDL_Event w = keyEvent(SDLK_w);
    fresh->HandleEvent(&w);
    EXPECT_TRUE(sent.empty());
}

// ---- binding ----------------------------------------------------------------

struct BindRow {
    const char* what;
    float factor;
    SDL_Event event;
    // The text expected in the preferences file after the event, in the same three numbers as a
    // stored binding.
    const char* binding; // null: nothing bound
};

TEST_F(Controls, BindingTable)
{
    // The larger motion picks the mouse axis and its sign the part: (5, -2) scaled by 0.5 is 2.5
    // against 1, so x and positive. Motion or deflection has to be above 0.5, not equal to it:
    // 16384 / 32768 is exactly one half and binds nothing, while 20000 gives 0.61. Releases, hats
    // and trackballs bind nothing.
    const BindRow rows[] = {
        {"key", 0.5f, keyEvent(SDLK_DOWN), "3 274 0"},
        {"key release", 0.5f, keyEvent(SDLK_a, SDL_KEYUP), nullptr},
        {"mouse button", 0.5f, mouseButton(1), "2 1 0"},
        {"mouse button release", 0.5f, mouseButton(1, SDL_MOUSEBUTTONUP), nullptr},
        {"joystick button", 0.5f, joyButton(6), "7 6 0"},
        {"mouse (5, -2)", 0.5f, mouseMotion(5, -2), "1 0 0"},
        {"mouse (-5, 2)", 0.5f, mouseMotion(-5, 2), "1 0 1"},
        {"mouse (1, 1) is not above 0.5", 0.5f, mouseMotion(1, 1), nullptr},
        {"mouse (-2, 2): y on a tie", 1.0f, mouseMotion(-2, 2), "1 1 0"},
        {"mouse (2, -2): y on a tie", 1.0f, mouseMotion(2, -2), "1 1 1"},
        {"mouse (0, -3)", 0.5f, mouseMotion(0, -3), "1 1 1"},
        {"joystick axis -20000", 0.5f, joyAxis(3, -20000), "4 3 1"},
        {"joystick axis 20000", 0.5f, joyAxis(1, 20000), "4 1 0"},
        {"joystick axis 16000 is 0.488", 0.5f, joyAxis(1, 16000), nullptr},
        {"joystick axis exactly half", 0.5f, joyAxis(1, 16384), nullptr},
        {"hat", 0.5f, joyHat(0, SDL_HAT_UP), nullptr},
        {"trackball", 0.5f, joyBall(40, 40), nullptr},
        {"focus", 0.5f, plainEvent(SDL_ACTIVEEVENT), nullptr},
    };
    for (const BindRow& row : rows) {
        // Set before the control is made, because a new control reads the stored factor again.
        InputHandler::SetMouseFactor(row.factor);
        // Starting unbound makes a refused event visible: the control stays unbound and the file
        // still holds "0 0 0". The full axis mode is there to show that binding leaves the mode
        // alone.
        auto handler = control("0 0 0", InputHandler::FullAxis);
        SDL_Event event = row.event;
        const bool bound = handler->tryBindToEvent(&event);
        EXPECT_EQ(bound, row.binding != nullptr) << row.what;
        EXPECT_EQ(handler->bound, bound) << row.what;
        EXPECT_EQ(handler->axisMode, InputHandler::FullAxis) << row.what;
        EXPECT_EQ(storedText(handler->preferenceKey), row.binding ? row.binding : "0 0 0") << row.what;
    }
}

TEST_F(Controls, ANewBindingIsReadBackByTheNextControl)
{
    auto first = control("3 97 0");
    SDL_Event e = joyAxis(2, -30000);
    // -30000 / 32768 is about -0.92, far enough out to bind, and its sign selects the negative
    // part.
    ASSERT_TRUE(first->tryBindToEvent(&e));
    EXPECT_EQ(storedText(first->preferenceKey), "4 2 1");

    // Shares the first control's key. Its own default is the key a, so the joystick axis found
    // below can have come from the store alone.
    InputHandler second(nullptr, first->preferenceKey, InputHandler::HalfAxis, record, InputHandler::Keyboard, SDLK_a,
                        InputHandler::Positive);
    EXPECT_EQ(second.type, InputHandler::JoystickAxis);
    EXPECT_EQ(second.code, 2u);
    EXPECT_EQ(second.axisPart, InputHandler::Negative);
    EXPECT_TRUE(second.bound);
    EXPECT_FLOAT_EQ(valueFor(second, joyAxis(2, -16384)), 0.5f);
}

TEST_F(Controls, MouseFactorIsStoredUnclamped)
{
    // Written past InputHandler, straight into the store, to show that GetMouseFactor takes its
    // value from there.
    OS::UserDefaults::StandardDefaults()->SetFloatForKey(0.5f, "mouse_factor");
    EXPECT_FLOAT_EQ(InputHandler::GetMouseFactor(), 0.5f);
    // Far above 1: values sent for motion are capped, the factor itself is not. The call changes
    // both the variable in memory and the file.
    InputHandler::SetMouseFactor(7.25f);
    EXPECT_FLOAT_EQ(Game::mouseFactor, 7.25f);
    EXPECT_FLOAT_EQ(freshStore().GetFloatForKey("mouse_factor"), 7.25f);
    // Spoils the copy in memory, so that the 7.25 below has to come from the store.
    Game::mouseFactor = 0.0f;
    InputHandler::ReloadMouseFactor();
    EXPECT_FLOAT_EQ(Game::mouseFactor, 7.25f);
}

TEST_F(Controls, AStoredFactorThatIsNoNumberReadsAsTheDefault)
{
    // The preferences file may hold "float mouse_factor nan" (or inf); the
    // sensitivity bar starts from what this reads.
    for (const float stored : {NAN, INFINITY, -INFINITY}) {
        OS::UserDefaults::StandardDefaults()->SetFloatForKey(stored, "mouse_factor");
        // Makes sure that the file really gives back a value that is no finite number; otherwise
        // the checks below would pass without testing anything. NAN needs isnan, as == is false
        // for it.
        ASSERT_TRUE(std::isnan(stored) ? std::isnan(freshStore().GetFloatForKey("mouse_factor"))
                                       : freshStore().GetFloatForKey("mouse_factor") == stored);
        // Neither the stored value nor the default, so the check below shows that GetMouseFactor
        // also sets the variable and does not just return 0.5.
        Game::mouseFactor = 0.25f;
        EXPECT_FLOAT_EQ(InputHandler::GetMouseFactor(), 0.5f) << stored;
        EXPECT_FLOAT_EQ(Game::mouseFactor, 0.5f) << stored;
        // A control made now scales motion by the default too.
        auto mouse = control("1 0 0");
        EXPECT_FLOAT_EQ(valueFor(*mouse, mouseMotion(1, 0)), 0.5f) << stored;
    }
    // Replaces the infinite factor that the last round left in the store.
    InputHandler::SetMouseFactor(0.5f);
}

// ---- names ---------------------------------------------------------------

struct NameRow {
    const char* binding;
    InputHandler::AxisMode mode;
    const wchar_t* name;
};

TEST_F(Controls, Names)
{
    const auto F = InputHandler::FullAxis;
    const auto H = InputHandler::HalfAxis;
    // The rows keep bare pointers into this string, so it has to live until the loop is done.
    const std::wstring keyA = L"Keyboard " + std::wstring(L"a");
    // Buttons and joystick axes are counted from 1 in names, so code 1 is "Mouse Button 2", and
    // the largest 32-bit code wraps round to "Mouse Button 0". A mouse axis code other than 0
    // reads as Y. In full axis mode the part is left empty, which leaves the blank before it at
    // the end. Key codes out of range and types without a name give an empty string.
    const NameRow rows[] = {
        {"3 97 0", H, keyA.c_str()},
        {"3 97 1", F, keyA.c_str()},
        {"2 1 0", H, L"Mouse Button 2"},
        {"7 0 0", H, L"Joystick Button 1"},
        {"4 0 0", F, L"Joystick Axis 1 "},
        {"4 2 1", H, L"Joystick Axis 3 Negative"},
        {"4 2 0", H, L"Joystick Axis 3 Positive"},
        {"1 0 1", H, L"Mouse Axis X Negative"},
        {"1 5 0", H, L"Mouse Axis Y Positive"},
        {"1 0 0", F, L"Mouse Axis X "},
        {"5 1 1", H, L"Joystick Trackball Y Negative"},
        {"6 0 0", H, L""},
        {"8 0 0", H, L""},
        {"0 0 0", H, L""},
        {"3 4000000000 0", H, L""},
        {"3 100000 0", H, L""},
        {"2 4294967295 0", H, L"Mouse Button 0"},
    };
    for (const NameRow& row : rows) {
        auto handler = control(row.binding, row.mode);
        EXPECT_EQ(handler->currentlyBoundName(), row.name) << row.binding;
        // Inversion and binding state do not change the name.
        handler->inverted = true;
        EXPECT_EQ(handler->currentlyBoundName(), row.name) << row.binding;
    }
    // SDL's own name of a key.
    auto down = control("3 274 0");
    EXPECT_EQ(down->currentlyBoundName(), L"Keyboard down");
}

struct FormatRow {
    const wchar_t* english;
    const wchar_t* translated;
    // True when the translation may be used, false when the English text has to stand in for it.
    bool taken;
};

// The format is later filled with arguments chosen for the English text, and a conversion that
// does not match them is undefined behaviour. So the conversions have to agree in kind, number and
// order: swapping %u and %S is refused, and so are a width as in %5u and a length as in %ls. A
// doubled percent sign takes no argument and is allowed.
TEST(NameFormats, ATranslationIsUsedOnlyWithTheSameConversions)
{
    const FormatRow rows[] = {
        {L"Mouse Button %u", L"Maustaste %u", true},
        {L"Mouse Axis %S %S", L"Mausachse %S %S", true},
        {L"Mouse Button %u", L"100%% Taste %u", true},
        {L"Mouse Button %u", L"Maustaste", false},
        {L"Mouse Button %u", L"Maustaste %s", false},
        {L"Mouse Button %u", L"Maustaste %u %u", false},
        {L"Mouse Button %u", L"Maustaste %n", false},
        {L"Mouse Button %u", L"Maustaste %", false},
        {L"Mouse Button %u", L"Maustaste %5u", false},
        {L"Joystick Axis %u %S", L"%S Achse %u", false},
        {L"Keyboard %s", L"Taste %s", true},
        {L"Keyboard %s", L"Taste %ls", false},
    };
    for (const FormatRow& row : rows)
        EXPECT_EQ(InputHandler::SafeFormat(row.english, row.translated), row.taken ? row.translated : row.english)
            << std::string(row.translated, row.translated + std::wcslen(row.translated));
}

TEST_F(Controls, ABadTranslationFallsBackAndAnOverlongNameIsEmpty)
{
    // The table hands out its entries by reference; set this one for the test.
    std::wstring& entry = OS::Localisator::StandardLocalisator()->getString(L"Mouse Button %u", L"input_device_name");
    // A copy, not a reference, or it would change along with the entry.
    const std::wstring saved = entry;
    auto handler = control("2 1 0");

    // Three conversions where one number is passed, so the English text is used.
    entry = L"Maustaste %S%S%S";
    EXPECT_EQ(handler->currentlyBoundName(), L"Mouse Button 2");
    entry = L"Maustaste %u";
    EXPECT_EQ(handler->currentlyBoundName(), L"Maustaste 2");
    // A name too long for its buffer gives an empty string and not a shortened one.
    entry = std::wstring(300, L'x') + L" %u";
    EXPECT_EQ(handler->currentlyBoundName(), L"");
    // Puts the shared entry back for later tests. The checks above do not leave the test when they
    // fail, so this line is still reached.
    entry = saved;
}

} // namespace
