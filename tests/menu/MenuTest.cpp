// Pages, selection moves and the items' keys, without a window: a menu whose
// host has no renderer loads and draws nothing.
#include "support/SdlEvents.h"
#include "menu/Bar.h"
#include "menu/Button.h"
#include "menu/Checkbox.h"
#include "menu/Chooser.h"
#include "menu/DefaultValueCheckbox.h"
#include "menu/InputField.h"
#include "menu/InputHandler.h"
#include "menu/Label.h"
#include "menu/Menu.h"
#include "menu/TextField.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <string>
#include <vector>

namespace {

using Game::Menu;
using TestSupport::keyEvent;
using MenuTest::RecordingHost;

// Records every callback with the state the callback saw.
struct Calls {
    // One entry is added for every call of recordButton. The three vectors below get an entry only
    // when the sender is of the matching kind, so their positions match those in buttons only if
    // all senders are of that kind.
    std::vector<Game::Button*> buttons;
    std::vector<bool> checked;
    std::vector<float> values;
    std::vector<unsigned> indices;
};

// The data pointer is cast without a check, so a button that fires this callback must have been
// given the address of a Calls.
void recordButton(Menu*, Game::Button* button, void* data)
{
    // The casts below find out what kind of item fired. A plain button fails all of them and
    // leaves a trace in buttons alone.
    auto* calls = static_cast<Calls*>(data);
    calls->buttons.push_back(button);
    if (auto* box = dynamic_cast<Game::Checkbox*>(button))
        calls->checked.push_back(box->isChecked);
    if (auto* bar = dynamic_cast<Game::Bar*>(button))
        calls->values.push_back(bar->value);
    if (auto* chooser = dynamic_cast<Game::Chooser*>(button))
        calls->indices.push_back(chooser->index);
}

// A menu built the way derived menus build theirs.
class TestMenu : public Menu {
public:
    explicit TestMenu(RecordingHost* host) : Menu(host) {}

    // The menu owns the page. The returned pointer is for the test's convenience and dies if the
    // same name is added again, because the new page replaces the old one.
    Page* addPage(const std::string& name, const std::wstring& title, const std::string& parent = "")
    {
        // The page must be stored before the lookup below, or find would not see it.
        pages[name] = std::make_unique<Page>(title, this);
        Page* page = pages[name].get();
        page->parent = parent;
        // Only the first page added becomes current. Later ones must be reached through openPage,
        // and no item is selected until the test asks for it.
        if (currentPage == pages.end())
            currentPage = pages.find(name);
        return page;
    }
};

class MenuFixture : public ::testing::Test {
protected:
    // Sends the key through the menu, so it reaches the selected item of the current page and may
    // move the selection. Tests that call an item's handleEvent themselves see just that item's
    // answer.
    void press(int key)
    {
        SDL_Event e = keyEvent(key);
        menu.handleEvent(&e);
    }
    // Needs a current page, since the result of current() is not checked. A page without a
    // selection gives the marker text instead.
    std::wstring selectedText()
    {
        Game::Item* item = menu.current()->selectedItem();
        return item ? item->text : L"<none>";
    }

    // The host is declared before the menu because the menu is constructed with its address, and
    // members are built in the order of declaration. GoogleTest makes a new fixture for each test,
    // so calls starts out empty.
    RecordingHost host;
    TestMenu menu{&host};
    Calls calls;
};

TEST_F(MenuFixture, DownSkipsTheSpacerAndWraps)
{
    Menu::Page* page = menu.addPage("main", L"Quit?");
    // The page takes ownership of what addItem is given, so items are created with new and never
    // deleted here. The indices are 0 for Yes, 1 for the spacer and 2 for No.
    page->addItem(new Game::Button(L"Yes", &menu, recordButton, &calls));
    page->addSpacer();
    page->addItem(new Game::Button(L"No", &menu, recordButton, &calls));
    page->selectFirst();
    EXPECT_EQ(selectedText(), L"Yes");

    press(SDLK_DOWN);
    EXPECT_EQ(selectedText(), L"No");
    // Index 2 is the end of the list, so Down wraps to 0. Up from 0 then wraps to 2, and Up from 2
    // passes the spacer at 1 to reach 0 again.
    press(SDLK_DOWN);
    EXPECT_EQ(selectedText(), L"Yes");
    press(SDLK_UP);
    EXPECT_EQ(selectedText(), L"No");
    press(SDLK_UP);
    EXPECT_EQ(selectedText(), L"Yes");

    press(SDLK_RETURN);
    // A size of one also proves that the four moves before Return fired nothing.
    ASSERT_EQ(calls.buttons.size(), 1u);
    EXPECT_EQ(calls.buttons[0], page->items[0].get());
}

TEST_F(MenuFixture, SelectLastSkipsATrailingSpacer)
{
    Menu::Page* page = menu.addPage("main", L"T");
    page->addItem(new Game::Label(L"Heading", &menu));
    page->addItem(new Game::Button(L"One", &menu, nullptr, nullptr));
    page->addItem(new Game::Button(L"Two", &menu, nullptr, nullptr));
    page->addSpacer();
    page->selectLast();
    // A selection is an index into all items, with labels and spacers counted: heading 0, One 1,
    // Two 2, spacer 3.
    EXPECT_EQ(page->selection, 2u);
    page->selectFirst();
    EXPECT_EQ(page->selection, 1u);
    // The heading is skipped going up as well.
    page->selectPrevious();
    // From 1 the search meets the heading at 0, wraps to the spacer at 3 and stops at 2.
    EXPECT_EQ(page->selection, 2u);
}

// A search that stops only at a selectable item would circle forever on this page, so each move
// has to give up once it has seen every item.
TEST_F(MenuFixture, APageWithoutSelectableItemsEndsEveryMove)
{
    Menu::Page* page = menu.addPage("main", L"Nothing to pick");
    page->addItem(new Game::Label(L"Only text", &menu));
    page->addSpacer();

    page->selectFirst();
    // NoSelection is a reserved value rather than an index, and selectedItem answers it with null.
    EXPECT_EQ(page->selection, Menu::Page::NoSelection);
    page->selectLast();
    EXPECT_EQ(page->selection, Menu::Page::NoSelection);
    page->selectNext();
    page->selectPrevious();
    EXPECT_EQ(page->selectedItem(), nullptr);

    // Keys and resets on it change nothing and end.
    press(SDLK_DOWN);
    press(SDLK_UP);
    press(SDLK_RETURN);
    menu.reset();
    page->activate();
    EXPECT_EQ(page->selectedItem(), nullptr);

    // A selection already on a label stays where it is.
    page->selection = 0;
    // With no other item to go to, the move keeps the old index rather than clearing it to
    // NoSelection.
    page->selectNext();
    EXPECT_EQ(page->selection, 0u);
    page->selectPrevious();
    EXPECT_EQ(page->selection, 0u);
}

TEST_F(MenuFixture, AnUnsetSelectionIsPickedByTheFirstMove)
{
    Menu::Page* page = menu.addPage("main", L"T");
    page->addItem(new Game::Button(L"A", &menu, recordButton, &calls));
    page->addItem(new Game::Button(L"B", &menu, recordButton, &calls));
    page->addSpacer();

    // A new page has no selection until something picks one, so Return finds no item to activate.
    press(SDLK_RETURN);
    EXPECT_TRUE(calls.buttons.empty());
    press(SDLK_DOWN);
    EXPECT_EQ(selectedText(), L"A");

    page->selection = Menu::Page::NoSelection;
    // With nothing selected, Up picks the last selectable item. That is B at index 1, since the
    // spacer at 2 is passed over.
    press(SDLK_UP);
    EXPECT_EQ(selectedText(), L"B");

    // The same rule holds when the page is driven directly and not through the menu's keys.
    page->selection = Menu::Page::NoSelection;
    page->selectNext();
    EXPECT_EQ(selectedText(), L"A");
    page->selection = Menu::Page::NoSelection;
    page->selectPrevious();
    EXPECT_EQ(selectedText(), L"B");
}

TEST_F(MenuFixture, AMenuWithoutPagesIgnoresEverything)
{
    // selectedText cannot be used in this test, because it needs a current page.
    EXPECT_EQ(menu.current(), nullptr);
    press(SDLK_DOWN);
    menu.reset();
    menu.render();
    menu.openPage("anything");
    EXPECT_EQ(menu.current(), nullptr);
}

TEST_F(MenuFixture, OpeningAnUnknownPageChangesNothing)
{
    Menu::Page* page = menu.addPage("main", L"T");
    page->addItem(new Game::Button(L"A", &menu, nullptr, nullptr));
    page->addItem(new Game::Button(L"B", &menu, nullptr, nullptr));
    page->selectFirst();

    menu.openPage("no such page");
    EXPECT_EQ(menu.current(), page);
    // Not reset either: a reset would have selected the last item.
    EXPECT_EQ(page->selection, 0u);
}

TEST_F(MenuFixture, ComingBackShowsTheLastSelectableItemAndResetItems)
{
    Menu::Page* main = menu.addPage("main", L"Main");
    Menu::Page* video = menu.addPage("video", L"Video", "main");
    main->addItem(new Game::Button(L"Video", &menu, nullptr, nullptr));
    // CloseCurrentPage is used as an ordinary button callback. It opens the parent page if there
    // is one and otherwise tells the host to close the menu.
    main->addItem(new Game::Button(L"Back", &menu, Menu::CloseCurrentPage, nullptr));
    main->selectFirst();
    auto* box = new Game::DefaultValueCheckbox(L"Fullscreen", &menu);
    // The second argument is the name under which itemNamed finds the item. Items added without
    // one are reached by index or pointer.
    video->addItem(box, "fullscreen");
    video->addItem(new Game::Button(L"Apply", &menu, nullptr, nullptr));
    video->addItem(new Game::Button(L"Back", &menu, Menu::CloseCurrentPage, nullptr));
    video->addSpacer();
    video->selectFirst();
    EXPECT_EQ(video->itemNamed("fullscreen"), box);
    EXPECT_EQ(video->itemNamed("nothing"), nullptr);

    menu.openPage("video");
    ASSERT_EQ(menu.current(), video);
    // The page being left was reset.
    EXPECT_EQ(main->selection, 1u);

    // The box is still selected, which shows that openPage resets the page it leaves but not the
    // page it opens.
    press(SDLK_RETURN); // ticks the box
    EXPECT_TRUE(box->isChecked);
    press(SDLK_DOWN);
    press(SDLK_DOWN);
    EXPECT_EQ(selectedText(), L"Back");
    press(SDLK_RETURN); // back to the parent
    EXPECT_EQ(menu.current(), main);
    // Leaving the page reset its items, and the box went back to its default, which is unticked
    // until MakeDefault is called.
    EXPECT_FALSE(box->isChecked);
    // Back is index 2. The spacer at 3 cannot hold the selection.
    EXPECT_EQ(video->selection, 2u);

    // A state made default survives the next reset.
    menu.openPage("video");
    // The reset left the selection on Back, so it must return to the box before Return can tick
    // it.
    video->selectFirst();
    press(SDLK_RETURN);
    // Takes the present ticked state as the one a reset restores. Without this call the box would
    // be unticked again after the page is left.
    box->MakeDefault();
    menu.openPage("main");
    EXPECT_TRUE(box->isChecked);
    // Moving from a page to its parent stays inside the menu, so the host has heard nothing yet.
    EXPECT_EQ(host.menusClosed, 0);

    // Back on a top page closes the in-game menu.
    EXPECT_EQ(selectedText(), L"Back");
    press(SDLK_RETURN);
    EXPECT_EQ(host.menusClosed, 1);
    // Closing leaves the top page current.
    EXPECT_EQ(menu.current(), main);
}

// ---- items ---------------------------------------------------------------

TEST_F(MenuFixture, ButtonsCheckboxesAndLabelsFollowTheBaseRule)
{
    Game::Label label(L"Text", &menu);
    Game::Label spacer(&menu);
    Game::Button silent(L"Nothing", &menu, nullptr, nullptr);
    Game::Checkbox box(L"Box", &menu, recordButton, &calls);
    int dummy = 0;
    Game::Button button(L"Go", &menu, recordButton, &dummy);

    EXPECT_FALSE(label.selectable());
    EXPECT_FALSE(spacer.selectable());
    EXPECT_TRUE(silent.selectable());
    EXPECT_TRUE(box.selectable());

    struct Row {
        int key;
        Uint8 type;
        // What handleEvent returns: -1 asks for a move up, 1 for a move down and 0 for no move.
        int answer;
    };
    const Row rows[] = {{SDLK_UP, SDL_KEYDOWN, -1}, {SDLK_DOWN, SDL_KEYDOWN, 1}, {SDLK_UP, SDL_KEYUP, 0},
                        {SDLK_LEFT, SDL_KEYDOWN, 0}, {SDLK_a, SDL_KEYDOWN, 0}};
    for (const Row& row : rows) {
        SDL_Event e = keyEvent(row.key, row.type);
        // A label gives the same answers as a checkbox although it can never be selected, so
        // skipping it is the page's work and not the item's.
        EXPECT_EQ(label.handleEvent(&e), row.answer) << row.key;
        EXPECT_EQ(box.handleEvent(&e), row.answer) << row.key;
    }
    EXPECT_TRUE(calls.buttons.empty());

    SDL_Event ret = keyEvent(SDLK_RETURN);
    // Return on a button with a null callback must do nothing instead of calling through the
    // pointer.
    EXPECT_EQ(silent.handleEvent(&ret), 0);
    // The box starts unticked, so the two presses make it ticked and then unticked again.
    EXPECT_EQ(box.handleEvent(&ret), 0);
    EXPECT_EQ(box.handleEvent(&ret), 0);
    // The callback runs after the toggle and sees the new state.
    ASSERT_EQ(calls.checked.size(), 2u);
    EXPECT_TRUE(calls.checked[0]);
    EXPECT_FALSE(calls.checked[1]);
    EXPECT_EQ(calls.buttons[0], &box);
}

struct BarCase {
    float start;
    int key;
    float expected;
    const char* shown;
    // How often the callback must run for the one key press: once for Left or Right, even if the
    // clamp leaves the value as it was, and not at all for other keys.
    int callbacks;
};

TEST_F(MenuFixture, BarKeys)
{
    // A step is 0.02 and the result is held within 0 and 1: 0.99 + 0.02 gives 1.01 and becomes 1,
    // while 0.01 - 0.02 becomes 0.
    const BarCase cases[] = {
        {0.99f, SDLK_RIGHT, 1.0f, "100%", 1}, {1.0f, SDLK_RIGHT, 1.0f, "100%", 1},
        {0.01f, SDLK_LEFT, 0.0f, "0%", 1},    {0.5f, SDLK_LEFT, 0.48f, "48%", 1},
        {0.5f, SDLK_RETURN, 0.5f, "50%", 0},  {0.5f, SDLK_a, 0.5f, "50%", 0},
    };
    for (const BarCase& c : cases) {
        Calls seen;
        Game::Bar bar(L"Volume", &menu, recordButton, &seen);
        bar.value = c.start;
        SDL_Event e = keyEvent(c.key);
        EXPECT_EQ(bar.handleEvent(&e), 0);
        EXPECT_FLOAT_EQ(bar.value, c.expected) << c.start << " key " << c.key;
        EXPECT_EQ(Game::Bar::PercentText(bar.value), c.shown);
        // Stops the test on a wrong count, because reading the first element of an empty vector
        // below would be undefined.
        ASSERT_EQ(int(seen.values.size()), c.callbacks);
        if (c.callbacks) {
            EXPECT_FLOAT_EQ(seen.values[0], c.expected);
        }
    }
    Game::Bar bar(L"Volume", &menu, nullptr, nullptr);
    SDL_Event up = keyEvent(SDLK_UP), down = keyEvent(SDLK_DOWN), right = keyEvent(SDLK_RIGHT);
    EXPECT_EQ(bar.handleEvent(&up), -1);
    EXPECT_EQ(bar.handleEvent(&down), 1);
    EXPECT_EQ(bar.handleEvent(&right), 0); // a null callback is not called
    // A new bar starts at 0, so one step to the right gives 0.02.
    EXPECT_FLOAT_EQ(bar.value, 0.02f);
}

TEST_F(MenuFixture, ABarOutsideTheNumbersComesBackWithOneKey)
{
    // A value read from the preferences may be NaN or infinite; NaN passes
    // both clamps, so it would stay NaN and be saved again for good.
    struct Row {
        float start;
        int key;
        // The start is brought into range before the step, not just after it. Infinity counts as
        // 1, so Left gives 0.98, where clamping only the result would give 1. NaN and minus
        // infinity count as 0, so Right gives 0.02.
        float expected;
    } const rows[] = {
        {NAN, SDLK_RIGHT, 0.02f},      {NAN, SDLK_LEFT, 0.0f},       {-NAN, SDLK_RIGHT, 0.02f},
        {INFINITY, SDLK_RIGHT, 1.0f},  {INFINITY, SDLK_LEFT, 0.98f}, {-INFINITY, SDLK_RIGHT, 0.02f},
        {-INFINITY, SDLK_LEFT, 0.0f},
    };
    for (const Row& row : rows) {
        Calls seen;
        Game::Bar bar(L"Mouse", &menu, recordButton, &seen);
        bar.value = row.start;
        SDL_Event e = keyEvent(row.key);
        bar.handleEvent(&e);
        EXPECT_FLOAT_EQ(bar.value, row.expected) << row.start << " key " << row.key;
        ASSERT_EQ(seen.values.size(), 1u) << row.start;
        EXPECT_FLOAT_EQ(seen.values[0], row.expected) << row.start << " key " << row.key;
    }
}

// The steps are float additions of 0.02 and gather its error: three steps up
// from 0.5 hold 0.55999994. The bar shows the percentage the steps reached
// after every press, both ways and through the clamp at either end.
TEST_F(MenuFixture, ABarShowsThePercentItsStepsReached)
{
    struct Row {
        float start;
        int key;
    } const rows[] = {
        {0.0f, SDLK_RIGHT}, {0.1f, SDLK_RIGHT}, {0.5f, SDLK_RIGHT}, {0.5f, SDLK_LEFT},
        {0.9f, SDLK_LEFT},  {1.0f, SDLK_LEFT},  {0.3f, SDLK_RIGHT}, {0.3f, SDLK_LEFT},
    };
    for (const Row& row : rows) {
        Game::Bar bar(L"Difficulty", &menu, nullptr, nullptr);
        bar.value = row.start;
        const int sign = row.key == SDLK_RIGHT ? 1 : -1;
        // Rounding, not truncation, finds the whole percent: 0.9f is stored slightly below 0.9 and
        // must still count as 90.
        const int first = static_cast<int>(std::lround(row.start * 100.0f));
        // The whole range is 50 steps of two percent, so 55 presses run into the clamp from any
        // start and go on pressing against it.
        for (int presses = 1; presses <= 55; ++presses) {
            SDL_Event e = keyEvent(row.key);
            bar.handleEvent(&e);
            // Worked out in integers, so the expectation gathers no float error of its own. From
            // 0.3 with Left, 15 presses give 30 - 30 = 0, and the remaining 40 stay there.
            const int reached = std::clamp(first + sign * 2 * presses, 0, 100);
            EXPECT_EQ(Game::Bar::PercentText(bar.value), std::to_string(reached) + "%")
                << "from " << row.start << ", " << presses << (sign > 0 ? " x Right" : " x Left")
                << ", holding " << std::setprecision(9) << bar.value;
        }
    }
}

TEST_F(MenuFixture, ABarKeepsTheSumItsStepsMade)
{
    // What the callbacks read and save stays the float sum: only what is
    // shown follows the steps.
    struct Row {
        float start;
        int key;
        int presses;
        float held;
        const char* shown;
    } const rows[] = {
        {0.5f, SDLK_RIGHT, 3, 0.55999994f, "56%"},
        {0.5f, SDLK_LEFT, 5, 0.39999995f, "40%"},
    };
    for (const Row& row : rows) {
        Calls seen;
        Game::Bar bar(L"Mouse sensitivity", &menu, recordButton, &seen);
        bar.value = row.start;
        for (int i = 0; i < row.presses; ++i) {
            SDL_Event e = keyEvent(row.key);
            bar.handleEvent(&e);
        }
        // Compared exactly on purpose. EXPECT_FLOAT_EQ accepts neighbouring floats and would not
        // tell 0.55999994 from 0.56. Nine digits are enough to print any float without confusing
        // it with another.
        EXPECT_EQ(bar.value, row.held) << std::setprecision(9) << bar.value;
        ASSERT_EQ(int(seen.values.size()), row.presses);
        EXPECT_EQ(seen.values.back(), row.held);
        EXPECT_EQ(Game::Bar::PercentText(bar.value), row.shown);
    }
}

TEST(BarText, PercentIsTruncated)
{
    EXPECT_EQ(Game::Bar::PercentText(0.5f), "50%");
    // This value is 0.0001 of a percent short of 58 and is still cut down to 57, so the tolerance
    // for rounding error must be smaller than that.
    EXPECT_EQ(Game::Bar::PercentText(0.579999f), "57%");
    EXPECT_EQ(Game::Bar::PercentText(0.5799f), "57%");
    // Within float rounding of a whole percent is that percent.
    EXPECT_EQ(Game::Bar::PercentText(0.57f), "57%");
    EXPECT_EQ(Game::Bar::PercentText(0.55999994f), "56%");
    // Short of 100 by about 0.00004 of a percent, which still counts as rounding error. Together
    // with the 0.579999 case this bounds the tolerance from both sides.
    EXPECT_EQ(Game::Bar::PercentText(0.99999958f), "100%");
    EXPECT_EQ(Game::Bar::PercentText(0.0f), "0%");
    EXPECT_EQ(Game::Bar::PercentText(-0.3f), "0%");
    // The text has no upper limit at 100, although the keys keep a bar's value within 0 and 1.
    // Negative values do show as 0.
    EXPECT_EQ(Game::Bar::PercentText(2.5f), "250%");
    // The largest 32-bit unsigned number. A float beyond the range must be limited before the
    // conversion, since converting it directly is undefined in C++.
    EXPECT_EQ(Game::Bar::PercentText(1e30f), "4294967295%");
}

TEST_F(MenuFixture, ChooserRightSelectsThePreviousOption)
{
    Game::Chooser chooser(L"Map", &menu, {L"A", L"B", L"C"}, recordButton, &calls);
    const int keys[] = {SDLK_RIGHT, SDLK_LEFT, SDLK_LEFT, SDLK_LEFT, SDLK_RETURN, SDLK_a};
    // Starting at 0, Right steps back and wraps to 2, then three times Left steps forward through
    // 0, 1 and 2. Return and a letter leave the index alone.
    const unsigned expected[] = {2, 0, 1, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        SDL_Event e = keyEvent(keys[i]);
        EXPECT_EQ(chooser.handleEvent(&e), 0);
        EXPECT_EQ(chooser.index, expected[i]) << "step " << i;
    }
    // Four entries for six keys: the callback runs on the moves, with the new index already in
    // place.
    EXPECT_EQ(calls.indices, (std::vector<unsigned>{2, 0, 1, 2}));
    ASSERT_NE(chooser.currentOption(), nullptr);
    EXPECT_EQ(*chooser.currentOption(), L"C");

    SDL_Event up = keyEvent(SDLK_UP), down = keyEvent(SDLK_DOWN);
    EXPECT_EQ(chooser.handleEvent(&up), -1);
    EXPECT_EQ(chooser.handleEvent(&down), 1);
}

TEST_F(MenuFixture, AnEmptyChooserShowsNothingAndIgnoresItsKeys)
{
    // Without options there is no last index to wrap to, so Left and Right must leave the index at
    // 0, and even that index names no option.
    Game::Chooser chooser(L"Mode", &menu, {}, recordButton, &calls);
    for (int key : {SDLK_RIGHT, SDLK_LEFT, SDLK_RETURN}) {
        SDL_Event e = keyEvent(key);
        EXPECT_EQ(chooser.handleEvent(&e), 0);
    }
    chooser.activate();
    EXPECT_TRUE(calls.buttons.empty());
    EXPECT_EQ(chooser.index, 0u);
    EXPECT_EQ(chooser.currentOption(), nullptr);
    SDL_Event down = keyEvent(SDLK_DOWN);
    EXPECT_EQ(chooser.handleEvent(&down), 1);

    // An index a builder set past the options is mended by the next key.
    Game::Chooser two(L"Two", &menu, {L"A", L"B"}, nullptr, nullptr);
    two.index = 7;
    EXPECT_EQ(two.currentOption(), nullptr);
    SDL_Event left = keyEvent(SDLK_LEFT);
    two.handleEvent(&left);
    // Left is the step forward, and from beyond the end it lands on the first option. Right, the
    // step back, lands on the last one, index 1 below.
    EXPECT_EQ(two.index, 0u);
    two.index = 7;
    SDL_Event right = keyEvent(SDLK_RIGHT);
    two.handleEvent(&right);
    EXPECT_EQ(two.index, 1u);
}

// ---- input field -----------------------------------------------------------

void ignoreValue(Game::InputHandler*, float) {}

TEST_F(MenuFixture, AWaitingInputFieldTakesDownAsItsBinding)
{
    Game::InputHandler::SetMouseFactor(0.5f);
    Game::InputHandler handler(&host, "test_input_field_binding", Game::InputHandler::HalfAxis, ignoreValue,
                               Game::InputHandler::Keyboard, SDLK_a, Game::InputHandler::Positive);
    // Whatever an earlier run stored: start from the key a.
    SDL_Event a = keyEvent(SDLK_a);
    // Bindings are stored as preferences under the handler's name, so one left by an earlier run
    // could otherwise decide the outcome.
    ASSERT_TRUE(handler.tryBindToEvent(&a));

    Menu::Page* page = menu.addPage("controls", L"Controls");
    auto* field = new Game::InputField(L"Fire", &menu, &handler);
    page->addItem(field, "fire");
    page->addItem(new Game::Button(L"Back", &menu, nullptr, nullptr));
    // Reusing a name adds a third item and redirects the name to it. The field stays in the page
    // at index 0, so the pointer to it remains good for the rest of the test.
    page->addItem(new Game::Label(L"replaced", &menu), "fire");
    EXPECT_EQ(page->items.size(), 3u);
    EXPECT_NE(page->itemNamed("fire"), field);
    page->selectFirst();
    EXPECT_EQ(field->boundName, L"Keyboard a");

    press(SDLK_RETURN);
    ASSERT_TRUE(field->waiting);
    // Neither a small motion nor a release is a binding: still waiting.
    SDL_Event small = TestSupport::mouseMotion(1, 0);
    menu.handleEvent(&small);
    SDL_Event release = keyEvent(SDLK_DOWN, SDL_KEYUP);
    menu.handleEvent(&release);
    EXPECT_TRUE(field->waiting);
    // Leaving the page does not end waiting.
    page->reset();
    // The reset moved the selection to Back. It has to return to the field, or the next Down would
    // never reach it.
    page->selectFirst();
    EXPECT_TRUE(field->waiting);

    press(SDLK_DOWN);
    EXPECT_FALSE(field->waiting);
    // The key was used up as the binding, so it did not move the selection as well.
    EXPECT_EQ(page->selection, 0u);
    // The middle number is SDL 1.2's key code for the down arrow, SDLK_DOWN.
    EXPECT_EQ(handler.PreferenceValue(), "3 274 0");
    EXPECT_EQ(field->boundName, L"Keyboard down");

    // Idle again: Down moves on.
    press(SDLK_DOWN);
    EXPECT_EQ(selectedText(), L"Back");
}

TEST_F(MenuFixture, AnInputFieldWithoutAControlNeverWaits)
{
    // A host that has no control of that name: nothing could ever end the
    // waiting, and the selection would be stuck on the field.
    Menu::Page* page = menu.addPage("controls", L"Controls");
    auto* field = new Game::InputField(L"Change view", &menu, nullptr);
    page->addItem(field);
    page->addItem(new Game::Button(L"Back", &menu, nullptr, nullptr));
    page->selectFirst();
    EXPECT_EQ(field->boundName, L"");

    press(SDLK_RETURN);
    EXPECT_FALSE(field->waiting);
    // Activating the field directly must refuse just as Return does.
    field->activate();
    EXPECT_FALSE(field->waiting);
    press(SDLK_DOWN);
    EXPECT_EQ(selectedText(), L"Back");
}

// ---- text field ------------------------------------------------------------

struct TextKey {
    int sym;
    // The character the press produced, kept apart from the key symbol. The symbol decides whether
    // the key counts as text, and this value is what gets appended: the same x key gives x or X.
    Uint16 unicode;
    const wchar_t* text;
    bool editing;
};

TEST_F(MenuFixture, TextFieldKeys)
{
    Game::TextField field(L"Name", &menu, L"ab");
    // This Return only starts the editing. Its character 13 is not added to the text.
    SDL_Event start = keyEvent(SDLK_RETURN, SDL_KEYDOWN, 13);
    EXPECT_EQ(field.handleEvent(&start), 0);
    ASSERT_TRUE(field.editing);

    // Each row continues from the text the row before it left, so the order matters. Backspace on
    // an empty text does nothing. The keypad's Enter is typed as a character, and only the main
    // Return ends the editing.
    const TextKey keys[] = {
        {SDLK_BACKSPACE, 8, L"a", true},
        {SDLK_BACKSPACE, 8, L"", true},
        {SDLK_BACKSPACE, 8, L"", true},
        {SDLK_x, 'x', L"x", true},
        {SDLK_x, 'X', L"xX", true},
        {SDLK_SPACE, ' ', L"xX ", true},
        {SDLK_DELETE, 0, L"xX ", true},   // Delete translates to 0: no text
        {SDLK_KP_ENTER, 13, L"xX \r", true}, // symbol 271 is in the typed range
        {SDLK_UP, 0, L"xX \r", true},     // 273: past the range, and no move
        {SDLK_TAB, 9, L"xX \r", true},    // below the range
        {SDLK_KP0, L'0', L"xX \r0", true},
        {SDLK_WORLD_0, 0x00e9, L"xX \r0\u00e9", true},
        {SDLK_RETURN, 13, L"xX \r0\u00e9", false},
    };
    for (const TextKey& key : keys) {
        SDL_Event e = keyEvent(key.sym, SDL_KEYDOWN, key.unicode);
        // While editing, each key answers 0, even Up, so the selection cannot leave a field that
        // is being typed in.
        EXPECT_EQ(field.handleEvent(&e), 0) << key.sym;
        EXPECT_EQ(field.getText(), key.text) << key.sym;
        EXPECT_EQ(field.editing, key.editing) << key.sym;
    }

    // Idle again: the base rule.
    SDL_Event up = keyEvent(SDLK_UP);
    EXPECT_EQ(field.handleEvent(&up), -1);
}

TEST_F(MenuFixture, TextFieldIgnoresAllButKeyPressesWhileEditing)
{
    Game::TextField field(L"Server", &menu, L"");
    field.activate();
    // The release carries a character too, so the field must look at the event type and not only
    // at the character.
    SDL_Event release = keyEvent(SDLK_a, SDL_KEYUP, 'a');
    SDL_Event motion = TestSupport::mouseMotion(4, 4);
    SDL_Event down = keyEvent(SDLK_DOWN);
    EXPECT_EQ(field.handleEvent(&release), 0);
    EXPECT_EQ(field.handleEvent(&motion), 0);
    // An idle item would answer 1 here and let the page move on.
    EXPECT_EQ(field.handleEvent(&down), 0);
    EXPECT_EQ(field.getText(), L"");
    EXPECT_TRUE(field.editing);
    // Leaving the page does not end editing.
    field.reset();
    EXPECT_TRUE(field.editing);
}

} // namespace
