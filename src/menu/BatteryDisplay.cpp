/*
 * Draws a small overlay of two quads, the battery body and a mark inside it, from one shared
 * texture. The constructor registers the object with the renderer and the destructor removes it,
 * so the renderer must outlive it. The battery's state is read afresh on each render.
 */
#include "menu/BatteryDisplay.h"

#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Texture.h"
#include "menu/Menu.h"
#include "os/Battery.h"
#include "os/Path.h"

namespace Game {

BatteryDisplay::BatteryDisplay(Gra::Renderer* renderer_) : BatteryDisplay(renderer_, OS::Battery::StandardBattery())
{
}

BatteryDisplay::BatteryDisplay(Gra::Renderer* renderer_, OS::Battery* battery_)
    : renderer(renderer_), battery(battery_)
{
    OS::Path atlas("hudbackground.png");
    texture = renderer->GetTexture(&atlas)->name;
    renderer->add2DObject(this);
}

BatteryDisplay::~BatteryDisplay()
{
    renderer->remove2DObject(this);
}

BatteryDisplay::Mark BatteryDisplay::MarkFor(const OS::Battery& battery)
{
    // Tested first, so onBattery counts only when a battery is there.
    if (!battery.available || !battery.present)
        return Mark::NoBattery;
    return battery.onBattery ? Mark::Charge : Mark::Mains;
}

float BatteryDisplay::ChargeBarLeft(float charge)
{
    // NaN fails both tests and ends up empty.
    const float shown = charge > 1.0f ? 1.0f : (charge > 0.0f ? charge : 0.0f);
    // The bar grows leftwards from 28: a charge of 0.5 gives 17, a full one 6, and an empty one
    // 28, which has no width.
    return 28.0f - 22.0f * shown;
}

void BatteryDisplay::render()
{
    const float W = static_cast<float>(renderer->width);
    const float H = static_cast<float>(renderer->height);

    glPushMatrix();
    // The body is 32 by 16, which leaves a margin of 16 to the right and top edges.
    glTranslatef(W - 48.0f, H - 32.0f, 0.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.25f), glVertex2f(0.0f, 0.0f);
    glTexCoord2f(0.5f, 0.25f), glVertex2f(32.0f, 0.0f);
    glTexCoord2f(0.5f, 0.5f), glVertex2f(32.0f, 16.0f);
    glTexCoord2f(0.0f, 0.5f), glVertex2f(0.0f, 16.0f);

    // A null monitor shows the cross, so the Charge branch can dereference battery.
    const Mark mark = battery ? MarkFor(*battery) : Mark::NoBattery;
    if (mark == Mark::Charge) {
        const float left = ChargeBarLeft(battery->charge);
        glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(28.0f, 4.0f);
        glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(left, 4.0f);
        glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(left, 13.0f);
        glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(28.0f, 13.0f);
    } else {
        // The marks are neighbouring cells 0.125 wide: the plug starts at 0.75, the cross at
        // 0.875.
        const float u = mark == Mark::Mains ? 0.75f : 0.875f;
        glTexCoord2f(u, 0.0f), glVertex2f(12.0f, 4.0f);
        glTexCoord2f(u + 0.125f, 0.0f), glVertex2f(20.0f, 4.0f);
        glTexCoord2f(u + 0.125f, 0.125f), glVertex2f(20.0f, 12.0f);
        glTexCoord2f(u, 0.125f), glVertex2f(12.0f, 12.0f);
    }
    glEnd();
    glPopMatrix();
}

} // namespace Game
