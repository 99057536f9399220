// A window overlay that lists text lines down from the upper left corner,
// one line per message added, newest last.
#pragma once

#include "gra/Drawable.h"

#include <string>
#include <vector>

class FTFont;

namespace Game {
class World;
}

namespace Gra {

class Renderer;

class ChatWindow : public Object2D {
public:
    struct Line {
        Line() = default;
        Line(int flag_, std::wstring text_) : flag(flag_), text(std::move(text_)) {}
        // 0: drawn in the selection colour; anything else in black.
        int flag = 0;
        std::wstring text;
    };

    // Reaches the renderer through the world; registers as an overlay.
    // Defined with the world (src/world/WorldChatWindow.cpp), which lives in
    // a library above this one.
    explicit ChatWindow(Game::World* world);
    // The same without a world, for a renderer at hand.
    explicit ChatWindow(Renderer* renderer);
    ~ChatWindow() override;
    ChatWindow(const ChatWindow&) = delete;
    ChatWindow& operator=(const ChatWindow&) = delete;

    void AddMessage(std::wstring text);
    const std::vector<Line>& getLines() const { return lines; }

    void render() override;

    // Line spacing and the margin from the window's upper left corner.
    static constexpr float Margin = 20.0f;
    static constexpr float LineSpacing = 20.0f;

private:
    Game::World* world;
    std::vector<Line> lines;
    FTFont* font;
    Renderer* renderer;
};

} // namespace Gra
