/*
 * Key events step index through the options, wrapping at both ends, and each step goes through
 * activate to the callback. Drawing reads the same index through currentOption, whose range check
 * lets an empty list or an index past the end draw the frame and arrows without a text. Both
 * render methods share drawChooser and differ in how the label is drawn.
 */
#include "menu/Chooser.h"

#include "gra/GLContext.h"

namespace Game {

Chooser::Chooser(std::wstring text, Menu* menu, const std::vector<std::wstring>& options_, ButtonCallback callback,
                 void* userData)
    : Button(std::move(text), menu, callback, userData), options(options_), texture(menu ? menu->texture : 0)
{
}

const std::wstring* Chooser::currentOption() const
{
    return index < options.size() ? &options[index] : nullptr;
}

void Chooser::activate()
{
    if (!options.empty())
        notify();
}

int Chooser::handleEvent(SDL_Event* event)
{
    // Up and Down are answered before the test for options, so that a chooser without options can
    // still be left; the result is the step for the selection, 0 for none.
    const int key = PressedKey(event);
    if (key == Keys::Up)
        return -1;
    if (key == Keys::Down)
        return 1;
    if (options.empty())
        return 0;
    // Needs a non-empty list: size() - 1 would wrap round for an empty one.
    const unsigned last = static_cast<unsigned>(options.size() - 1);
    if (key == Keys::Right) {
        // With three options Right goes 0, 2, 1, 0. An index beyond the list lands on the last
        // option.
        index = (index == 0 || index > last) ? last : index - 1;
        activate();
    } else if (key == Keys::Left) {
        // With three options Left goes 0, 1, 2, 0; an index beyond the list also restarts at 0.
        index = index >= last ? 0 : index + 1;
        activate();
    }
    return 0;
}

void Chooser::drawChooser(bool selected)
{
    renderLabelInPlace(selected);

    glBindTexture(GL_TEXTURE_2D, texture);
    DrawFlatRectangle(GL_LINE_LOOP, 160.0f, 0.0f, 306.0f, 16.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.5f, 0.0f), glVertex2f(160.0f, 0.0f);
    glTexCoord2f(0.5f, 0.25f), glVertex2f(160.0f, 16.0f);
    glTexCoord2f(0.75f, 0.25f), glVertex2f(176.0f, 16.0f);
    glTexCoord2f(0.75f, 0.0f), glVertex2f(176.0f, 0.0f);
    // The right arrow is the left one mirrored: the same texture cell with u running from 0.75
    // down to 0.5.
    glTexCoord2f(0.75f, 0.0f), glVertex2f(290.0f, 0.0f);
    glTexCoord2f(0.75f, 0.25f), glVertex2f(290.0f, 16.0f);
    glTexCoord2f(0.5f, 0.25f), glVertex2f(306.0f, 16.0f);
    glTexCoord2f(0.5f, 0.0f), glVertex2f(306.0f, 0.0f);
    glEnd();

    if (const std::wstring* option = currentOption()) {
        // The matrix is saved so that the offset and the 0.8 scale end with the option's text.
        glPushMatrix();
        glTranslatef(180.0f, 4.0f, 0.0f);
        glScalef(0.8f, 0.8f, 1.0f);
        glColor3f(1.0f, 1.0f, 1.0f);
        DrawText(font, *option);
        glPopMatrix();
    }
}

void Chooser::render()
{
    drawChooser(false);
}

void Chooser::renderSelected()
{
    drawChooser(true);
}

} // namespace Game
