#include "gra/ChatWindow.h"

#include "gra/GLContext.h"
#include "gra/Renderer.h"

#include <FTGL/ftgl.h>

namespace Gra {

ChatWindow::ChatWindow(Renderer* renderer_) : world(nullptr), font(nullptr), renderer(renderer_)
{
    font = renderer->GetFont(15);
    renderer->add2DObject(this);
}

ChatWindow::~ChatWindow()
{
    renderer->remove2DObject(this);
}

void ChatWindow::AddMessage(std::wstring text)
{
    lines.emplace_back(0, std::move(text));
}

void ChatWindow::render()
{
    const float top = static_cast<float>(renderer->height) - Margin;
    float y = top;
    for (const Line& line : lines) {
        y -= LineSpacing;
        if (line.flag == 0)
            glColor3f(0.773f, 0.769f, 0.0f);
        else
            glColor3f(0.0f, 0.0f, 0.0f);
        // Drawing text may move the modelview matrix along the text, which
        // must not push the next line to the right.
        glPushMatrix();
        glTranslatef(Margin, y, 0.0f);
        font->Render(line.text.c_str());
        glPopMatrix();
    }
}

} // namespace Gra
