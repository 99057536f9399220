// The overlay shown while a map loads: a framed bar across the lower part of
// the window that fills from left to right, with the name of the loading step
// under way above it.
#pragma once

#include "gra/Drawable.h"
#include "gra/NinePatch.h"

#include <string>

class FTFont;

namespace Gra {

class Renderer;

class LoadScreen : public Object2D {
public:
    // The frame: row 0 at the bottom.
    using Frame = NinePatch;

    // Lays itself out for the renderer's window size at this moment and
    // registers as an overlay.
    explicit LoadScreen(Renderer* renderer);
    ~LoadScreen() override;
    LoadScreen(const LoadScreen&) = delete;
    LoadScreen& operator=(const LoadScreen&) = delete;

    // Values above 1 are stored as 1.
    void setProgress(float fraction);
    void setStatusText(std::wstring text);
    float getProgress() const { return progress; }
    const std::wstring& getStatusText() const { return statusText; }
    float getBarLength() const { return barLength; }

    void render() override;

    // The frame for a window width in pixels.
    static Frame BuildFrame(float width);
    // The bar's four corners (x, y pairs, counter-clockwise from the lower
    // left) for a progress and the length of the full bar.
    static void BarQuad(float progress, float barLength, float corners[8]);
    // The atlas texel the bar is filled with.
    static constexpr float BarTexelU = 0.375f;
    static constexpr float BarTexelV = 0.125f;

private:
    float progress;
    FTFont* font;
    std::wstring statusText;
    unsigned texture;
    unsigned vertexBuffer;
    unsigned texCoordBuffer;
    unsigned indexBuffer;
    float width;
    float height;
    float barLength;
    Renderer* renderer;
};

} // namespace Gra
