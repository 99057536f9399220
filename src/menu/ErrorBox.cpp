/*
 * Shows a framed message over the scene and runs a callback when it is hidden. SetMessage stores
 * texts and callback and adds the box to the renderer's 2-D objects; from then on render asks
 * currentLayout for the geometry, which is worked out again only after a new message or a changed
 * window size. LayOut and BreakLines get their text measure as a function, so they need neither
 * font nor GL. Hide runs the pending callback, Dismiss drops it, and both take the box off the
 * renderer.
 */
#include "menu/ErrorBox.h"

#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Texture.h"
#include "menu/MenuHost.h"
#include "os/Localisator.h"
#include "os/Path.h"

#include <FTGL/ftgl.h>

#include <algorithm>
#include <cmath>

namespace Game {

namespace {

// The smallest box, with room for one message line; LayOut widens it for long texts and adds
// height for further lines.
constexpr float BoxWidth = 300.0f;
constexpr float BoxHeight = 96.0f;
// Between message lines, as between the message and the prompt.
constexpr float LineSpacing = 16.0f;
// The frame's cells, free of text on either side.
constexpr float Border = 16.0f;
// Lines are centred on (W - 10) / 2, this far left of the box's centre.
constexpr float AxisShift = 5.0f;
// Kept free between the box and the window's sides and bottom.
constexpr float WindowMargin = 10.0f;

// Width and height of a text's bounding box.
void textExtent(FTFont* font, const std::wstring& text, float& width, float& height)
{
    // Without a font all texts measure zero, so each line counts as fitting and is left unbroken.
    width = height = 0.0f;
    if (font == nullptr)
        return;
    const FTBBox box = font->BBox(text.c_str());
    width = static_cast<float>(box.Upper().X() - box.Lower().X());
    height = static_cast<float>(box.Upper().Y() - box.Lower().Y());
}

float boundingWidth(FTFont* font, const std::wstring& text)
{
    float width = 0.0f, height = 0.0f;
    textExtent(font, text, width, height);
    return width;
}

void trimBlanks(std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(L' ') + 1);
    text.erase(0, first);
}

// One line of the message broken into pieces no wider than maxWidth.
void breakLine(std::wstring rest, float maxWidth, const ErrorBox::Measure& width, std::vector<std::wstring>& out)
{
    // A line of nothing but blanks becomes empty here and adds no piece.
    trimBlanks(rest);
    while (!rest.empty()) {
        if (width(rest) <= maxWidth) {
            out.push_back(rest);
            return;
        }
        // The longest start that fits, one character at least.
        std::size_t fits = 1;
        // Binary search, relying on a longer start not being narrower. The whole text is known to
        // be too wide, so high begins one below its size; for a single character that is 0, the
        // loop is skipped and fits stays 1. As middle is at least 1, high cannot wrap below 0.
        for (std::size_t low = 1, high = rest.size() - 1; low <= high;) {
            const std::size_t middle = low + (high - low) / 2;
            if (width(rest.substr(0, middle)) <= maxWidth) {
                fits = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        // Paths break after a slash, sentences after a blank.
        std::size_t cut = fits;
        // Searching from fits - 1 keeps the separator inside the part that fits. At one unit a
        // character and a limit of 8, "open data/file" has fits 8 and a blank at 4, giving "open";
        // the rest then breaks into "data/" and "file".
        const std::size_t breakAt = rest.find_last_of(L" /", fits - 1);
        // A separator at position 0 is passed over, as it would leave a lone slash as a piece;
        // with no other separator the text is cut at fits.
        if (breakAt != std::wstring::npos && breakAt > 0)
            cut = breakAt + 1;
        std::wstring piece = rest.substr(0, cut);
        trimBlanks(piece);
        if (!piece.empty())
            out.push_back(piece);
        // cut is at least 1, so the rest shrinks on each round and the loop ends.
        rest.erase(0, cut);
        trimBlanks(rest);
    }
}

} // namespace

ErrorBox::Frame ErrorBox::BuildFrame(float width, float height)
{
    // Four edges each way make nine cells. For 300 by 96 they are 0, 16, 284, 300 across and 96,
    // 80, 16, 0 from the top down, so the corners keep their size whatever the box measures.
    const float xs[4] = {0.0f, Border, width - Border, width};
    const float ys[4] = {height, height - Border, Border, 0.0f};
    return Gra::NinePatch::Build(xs, ys);
}

std::vector<std::wstring> ErrorBox::BreakLines(const std::wstring& message, float maxWidth, std::size_t maxLines,
                                               const Measure& width)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    // start may equal the size, for an empty message or after a final newline; that empty line
    // yields no piece, and start then passes the size.
    while (start <= message.size()) {
        std::size_t end = message.find(L'\n', start);
        if (end == std::wstring::npos)
            end = message.size();
        std::wstring line = message.substr(start, end - start);
        // The failure's context lines start with tabs; the box has no use
        // for the indent.
        const std::size_t text = line.find_first_not_of(L'\t');
        line.erase(0, text == std::wstring::npos ? line.size() : text);
        std::replace(line.begin(), line.end(), L'\t', L' ');
        line.erase(std::remove(line.begin(), line.end(), L'\r'), line.end());
        breakLine(line, maxWidth, width, lines);
        start = end + 1;
    }

    // At least one line is kept, which also stops maxLines - 1 below from wrapping around.
    maxLines = std::max<std::size_t>(maxLines, 1);
    if (lines.size() <= maxLines)
        return lines;
    // The first lines say where it failed, the last one what went wrong.
    if (maxLines == 1)
        return {lines.back()};
    // The dots take one line and the end gets the larger share: with room for 6, ten lines become
    // the first 2, the dots and the last 3. With room for 2 only the dots and the last line
    // remain.
    const std::size_t head = (maxLines - 1) / 2;
    const std::size_t tail = maxLines - 1 - head;
    std::vector<std::wstring> cut(lines.begin(), lines.begin() + std::ptrdiff_t(head));
    cut.push_back(L"...");
    cut.insert(cut.end(), lines.end() - std::ptrdiff_t(tail), lines.end());
    return cut;
}

ErrorBox::Layout ErrorBox::LayOut(float windowWidth, float windowHeight, const std::wstring& message,
                                  const Measure& width, float titleWidth, float promptWidth)
{
    // Room for the text of a line centred on the shifted axis, inside the
    // frame of the widest box the window allows.
    const float widestBox = std::max(BoxWidth, windowWidth - 2.0f * WindowMargin);
    const float lineRoom = widestBox - 2.0f * (Border + AxisShift);
    // Each line past the first lowers the bottom by one spacing.
    const float spare = windowHeight - (BoxHeight + 26.0f) - WindowMargin;
    // The first line is granted even when nothing is spare, and the test keeps a negative number
    // out of the unsigned conversion. A window 480 high has 480 - 122 - 10 = 348 spare, which is
    // 21 whole spacings and so 22 lines.
    const std::size_t maxLines = 1 + (spare > 0.0f ? std::size_t(std::floor(spare / LineSpacing)) : 0);

    Layout layout;
    layout.lines = BreakLines(message, lineRoom, maxLines, width);
    float block = 0.0f;
    for (const std::wstring& line : layout.lines)
        block = std::max(block, width(line));
    // Title and prompt are not broken, so they can widen the box too, though not beyond the widest
    // one allowed.
    const float needed = std::max({block, titleWidth, promptWidth}) + 2.0f * (Border + AxisShift);
    layout.width = std::max(BoxWidth, std::min(needed, widestBox));
    // The test also covers a message without lines, where size() - 1 would wrap.
    const float extra = layout.lines.size() > 1 ? float(layout.lines.size() - 1) * LineSpacing : 0.0f;
    layout.height = BoxHeight + extra;
    layout.left = (windowWidth - layout.width) * 0.5f;
    // 122 is BoxHeight plus 26: the top edge stays 26 below the window's top, and the box grows
    // downwards.
    layout.bottom = windowHeight - 122.0f - extra;
    // The lines share one left edge; the block as wide as the longest line is centred, not each
    // line by itself.
    layout.linesLeft = ((windowWidth - 10.0f) - block) * 0.5f;
    return layout;
}

ErrorBox::ErrorBox(Gra::Renderer* renderer_) : renderer(renderer_)
{
    // Fetched before the early return, so a box without a renderer has its prompt as well.
    prompt = OS::Localisator::StandardLocalisator()->getString(L"Press any key to continue", L"errorbox");
    if (renderer == nullptr)
        return;

    OS::Path atlas("hudbackground.png");
    texture = renderer->GetTexture(&atlas)->name;
    titleFont = renderer->GetFont(30);
    messageFont = renderer->GetFont(15);

    const Frame frame = BuildFrame();
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, vertexBuffer, sizeof frame.positions, frame.positions);
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, texCoordBuffer, sizeof frame.texCoords, frame.texCoords);
    Gra::UploadStaticBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer, sizeof frame.indices, frame.indices);
    // With a buffer left bound, later code passing client memory to the array calls would have its
    // pointers read as offsets into that buffer.
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

ErrorBox::~ErrorBox()
{
    // Takes the box off the renderer before its memory goes. A callback still pending runs here,
    // so its data has to be valid until then.
    Hide();
    // The three buffers are made together, so one name tells whether there are any.
    if (vertexBuffer != 0 && Gra::GL().DeleteBuffersARB) {
        Gra::GL().DeleteBuffersARB(1, &vertexBuffer);
        Gra::GL().DeleteBuffersARB(1, &texCoordBuffer);
        Gra::GL().DeleteBuffersARB(1, &indexBuffer);
    }
}

// Called while the box is shown, this replaces texts and callback in place, and the earlier
// callback is not run.
void ErrorBox::SetMessage(Callback callback_, void* data, const std::wstring& title_, const std::wstring& message_)
{
    title = title_;
    message = message_;
    layoutCurrent = false;
    callback = callback_;
    callbackData = data;
    Show();
}

void ErrorBox::ShowGameEndingMessage(MenuHost* host, const std::wstring& title_, const std::wstring& message_)
{
    // EndGame casts the pointer back to MenuHost, so it has to enter the void pointer as exactly
    // that type.
    SetMessage(EndGame, static_cast<void*>(host), title_, message_);
}

void ErrorBox::Show()
{
    if (shown)
        return;
    shown = true;
    if (renderer)
        renderer->add2DObject(this);
}

// Only takes the box off the screen; Hide and Dismiss deal with the callback first.
void ErrorBox::hide()
{
    if (!shown)
        return;
    shown = false;
    if (renderer)
        renderer->remove2DObject(this);
}

void ErrorBox::Hide()
{
    if (!shown)
        return;
    // Callback and data are taken out and the box is hidden before the call, so the callback may
    // itself set a new message without losing it, and a nested Hide returns at once.
    const Callback pending = callback;
    void* const data = callbackData;
    callback = nullptr;
    callbackData = nullptr;
    hide();
    if (pending)
        pending(data);
}

void ErrorBox::Dismiss()
{
    callback = nullptr;
    callbackData = nullptr;
    hide();
}

void ErrorBox::EndGame(void* data)
{
    if (data)
        static_cast<MenuHost*>(data)->EndCurrentGame();
}

const ErrorBox::Layout& ErrorBox::currentLayout(float windowWidth, float windowHeight)
{
    // Exact comparison works here because the sizes are whole pixel counts converted the same way
    // on each frame.
    if (layoutCurrent && layoutWindowWidth == windowWidth && layoutWindowHeight == windowHeight)
        return layout;
    FTFont* font = messageFont;
    layout = LayOut(windowWidth, windowHeight, message,
                    [font](const std::wstring& text) { return boundingWidth(font, text); },
                    boundingWidth(titleFont, title), boundingWidth(messageFont, prompt));
    layoutCurrent = true;
    layoutWindowWidth = windowWidth;
    layoutWindowHeight = windowHeight;
    // Only the positions depend on the box's size; texture coordinates and indices stay as
    // uploaded.
    if (vertexBuffer != 0 && (layout.width != frameWidth || layout.height != frameHeight)) {
        const Frame frame = BuildFrame(layout.width, layout.height);
        Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
        Gra::GL().BufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof frame.positions, frame.positions, GL_STATIC_DRAW_ARB);
        Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        frameWidth = layout.width;
        frameHeight = layout.height;
    }
    return layout;
}

void ErrorBox::render()
{
    if (renderer == nullptr)
        return;
    const float W = static_cast<float>(renderer->width);
    const float H = static_cast<float>(renderer->height);
    // Comes before the buffers are bound below, since a new layout may refill the vertex buffer
    // and leave none bound.
    const Layout& box = currentLayout(W, H);

    glPushMatrix();
    glTranslatef(box.left, box.bottom, 0.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Each pointer call records the array buffer bound at that moment, so the bind has to precede
    // it; the null pointer is then an offset of 0. The 36 indices are nine cells of four corners.
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, texCoordBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
    glDrawElements(GL_QUADS, 36, GL_UNSIGNED_INT, nullptr);
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glPopMatrix();

    // The title's height places every line; lines past the message's first
    // push the prompt down as they push the box's bottom.
    float w = 0.0f, t = 0.0f;
    textExtent(titleFont, title, w, t);
    const float extra = (box.height - BoxHeight);
    auto draw = [](FTFont* font, const std::wstring& text, float x, float y) {
        if (font == nullptr)
            return;
        glPushMatrix();
        glTranslatef(x, y, 0.0f);
        font->Render(text.c_str());
        glPopMatrix();
    };
    // With H 480 and a title 20 high, the title is drawn at 428 and the message lines at 396 and
    // 380. Two lines make extra 16, which puts the prompt at 364, one spacing below the last line.
    draw(titleFont, title, ((W - 10.0f) - w) * 0.5f, H - 32.0f - t);
    for (std::size_t i = 0; i < box.lines.size(); ++i)
        draw(messageFont, box.lines[i], box.linesLeft, H - 64.0f - t - float(i) * LineSpacing);
    draw(messageFont, prompt, ((W - 10.0f) - boundingWidth(messageFont, prompt)) * 0.5f, H - 80.0f - t - extra);
}

} // namespace Game
