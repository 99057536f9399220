// The chat window's world-taking constructor lives with the world: the
// drawing library sits below the world and cannot see it.
#include "gra/ChatWindow.h"

#include <FTGL/ftgl.h>

#include "gra/Renderer.h"
#include "world/World.h"

namespace Gra {

ChatWindow::ChatWindow(Game::World* world_) : world(world_), font(nullptr), renderer(world_->GetRenderer())
{
    font = renderer->GetFont(15);
    renderer->add2DObject(this);
}

} // namespace Gra
