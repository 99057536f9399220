// The box at the top of the window that tells the player why the running
// game ends: a title, a message and "Press any key to continue". Whoever
// shows it hands over a callback, which runs once when the box is dismissed.
#pragma once

#include "gra/Drawable.h"
#include "gra/NinePatch.h"

#include <string>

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
    static Frame BuildFrame();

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
};

} // namespace Game
