// The box at the top of the window that tells the player why the running
// game ends: a title, a message and "Press any key to continue". Whoever
// shows it hands over a callback, which runs once when the box is dismissed.
// A short title, message and prompt keep the box at 300 by 96 pixels. The
// widest of the three widens it, up to the window less 10 pixels each side.
// Only the message takes more than one line (its own lines, broken where
// too wide: a failure's text with its context lines and paths), each line
// past the first making the box 16 pixels taller; a title or prompt too
// wide for the widest box runs over its frame.
#pragma once

#include "gra/Drawable.h"
#include "gra/NinePatch.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class FTFont;

namespace Gra {
class Renderer;
}

namespace Game {

class MenuHost;

class ErrorBox : public Gra::Object2D {
public:
    using Callback = void (*)(void* data);

    // The frame: row 0 at the top, so the atlas' cells stand upside down.
    using Frame = Gra::NinePatch;
    static Frame BuildFrame(float width = 300.0f, float height = 96.0f);

    // How wide a text is drawn, in pixels.
    using Measure = std::function<float(const std::wstring& text)>;

    // The message's lines for a box whose lines may be maxWidth wide: one
    // line per line of the message (leading tabs dropped, other tabs made
    // blanks); a line too wide is broken after its last blank or slash that
    // fits, or, without one, after its last character that fits. More than
    // maxLines lines keep the first and the last ones around a line "...".
    static std::vector<std::wstring> BreakLines(const std::wstring& message, float maxWidth, std::size_t maxLines,
                                                const Measure& width);

    // Where the box stands in a window and what it shows of the message.
    struct Layout {
        float left = 0, bottom = 0, width = 0, height = 0;
        std::vector<std::wstring> lines;
        // The left end of every message line: the widest one is centred as
        // the title is, the others start where it starts.
        float linesLeft = 0;
    };
    // The box of the given window for the message, its title and prompt
    // widths given. Lines are 16 pixels apart and 16 pixels of frame stay
    // free left and right; the box keeps 10 pixels from the window's sides
    // and bottom, lines that would not fit are cut as BreakLines says.
    static Layout LayOut(float windowWidth, float windowHeight, const std::wstring& message, const Measure& width,
                         float titleWidth, float promptWidth);

    // Hidden. Without a renderer (tests of its logic) it loads and draws
    // nothing and joins no overlay list.
    explicit ErrorBox(Gra::Renderer* renderer);
    // Hides the box, which runs a pending callback; a shell that ends the
    // game another way calls Dismiss first.
    ~ErrorBox() override;
    ErrorBox(const ErrorBox&) = delete;
    ErrorBox& operator=(const ErrorBox&) = delete;

    // New texts and callback (a pending one is dropped unrun); shows the box.
    void SetMessage(Callback callback, void* data, const std::wstring& title, const std::wstring& message);
    // SetMessage with EndGame and the host: dismissing the box ends the game.
    void ShowGameEndingMessage(MenuHost* host, const std::wstring& title, const std::wstring& message);
    void Show();
    // Hides the box and runs its pending callback once. The callback is
    // taken off the box and the box hidden before it runs, so a callback
    // that hides the box again, or shows a new message, is safe.
    void Hide();
    // Hides the box and drops its pending callback unrun.
    void Dismiss();
    bool IsShown() const { return shown; }

    // data is the MenuHost* (converted to void*) whose game ends.
    static void EndGame(void* data);

    void render() override;

    const std::wstring& Title() const { return title; }
    const std::wstring& Message() const { return message; }
    const std::wstring& Prompt() const { return prompt; }

private:
    void hide();
    // The layout for the window's size now, worked out again when the
    // message or the size has changed, with the frame's positions to match.
    const Layout& currentLayout(float windowWidth, float windowHeight);

    std::wstring title;
    std::wstring message;
    Callback callback = nullptr;
    void* callbackData = nullptr;
    std::wstring prompt;
    bool shown = false;
    Gra::Renderer* renderer;
    unsigned texture = 0;
    unsigned vertexBuffer = 0;
    unsigned texCoordBuffer = 0;
    unsigned indexBuffer = 0;
    FTFont* messageFont = nullptr;
    FTFont* titleFont = nullptr;
    Layout layout;
    bool layoutCurrent = false;
    float layoutWindowWidth = 0, layoutWindowHeight = 0;
    // The size the frame's positions in vertexBuffer were built for.
    float frameWidth = 300.0f, frameHeight = 96.0f;
};

} // namespace Game
