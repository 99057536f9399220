/*
 * Helicopters are placed on a circle whose step, radius and camera distance come from one Carousel
 * layout, computed once from their number and the field of view. Selecting one moves the highlight
 * at once and gives the turn a new target; animate then advances the turn and repositions the
 * helicopters, while the camera stays where it is. Show and Hide register and unregister the
 * carousel and its helicopters as a pair, guarded by the shown flag.
 */
#include "menu/HelicopterSelectionCircle.h"

#include "core/Error.h"
#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "menu/StartScreenHelicopter.h"
#include "world/HelicopterDescription.h"

namespace Game {

namespace {

const char* const noSuchHelicopter = "Trying to select a helicopter that doesn't exist";

} // namespace

HelicopterSelectionCircle::HelicopterSelectionCircle(Gra::Renderer* renderer_) : renderer(renderer_)
{
    // One pass over the descriptions fixes the order, and with it what an index means for the life
    // of the carousel.
    for (const auto& entry : HelicopterDescription::GetAllDescriptions())
        helicopters.push_back(std::make_unique<StartScreenHelicopter>(renderer, entry.second));
    // The circle's formulas divide by the number of helicopters.
    if (helicopters.empty())
        throw VT_ERROR(noSuchHelicopter);

    StartScreenHelicopter::SetStaticAngle(0.5f);
    layout = Carousel::LayoutFor(unsigned(helicopters.size()), renderer->GetFOVX());
    for (unsigned i = 0; i < helicopters.size(); ++i) {
        StartScreenHelicopter& heli = *helicopters[i];
        heli.SetPosition(Carousel::Wrap(float(i) * layout.angleStep));
        heli.SetHighlight(false);
        heli.SetRadius(float(layout.radius));
    }
    // Needs the layout, since the target angle uses its step. selectedIndex still holds the
    // largest unsigned value here, so 0 counts as a change and the first helicopter gets its
    // highlight.
    SelectHelicopter(0u);
}

// Uses the renderer whether or not the carousel is shown, so the renderer must outlive it.
HelicopterSelectionCircle::~HelicopterSelectionCircle()
{
    helicopters.clear();
    renderer->removeAnimatedObject(this);
    renderer->setCamera(nullptr);
}

void HelicopterSelectionCircle::Show()
{
    // A second Show without a Hide between would otherwise register everything twice.
    if (shown)
        return;
    shown = true;
    renderer->setCamera(this);
    renderer->addAnimatedObject(this);
    for (auto& heli : helicopters)
        show_heli(heli.get());
}

void HelicopterSelectionCircle::Hide()
{
    if (!shown)
        return;
    shown = false;
    renderer->setCamera(nullptr);
    renderer->removeAnimatedObject(this);
    for (auto& heli : helicopters)
        hide_heli(heli.get());
}

void HelicopterSelectionCircle::SelectHelicopter(unsigned index)
{
    // Choosing the current helicopter again leaves a running turn undisturbed.
    if (index == selectedIndex)
        return;
    // Checked before anything changes, so that a failed call leaves highlight, selection and turn
    // as they were.
    if (index >= helicopters.size())
        throw VT_ERROR(noSuchHelicopter);
    // False for the first selection, when there is no earlier helicopter to dim.
    if (selectedIndex < helicopters.size())
        helicopters[selectedIndex]->SetHighlight(false);
    selectedIndex = index;
    // Sets the target alone; the movement happens in animate. With a step of 90, index 3 aims at
    // 270.
    turn.turnTo(float(index) * layout.angleStep);
    helicopters[index]->SetHighlight(true);
}

void HelicopterSelectionCircle::SelectHelicopter(const std::string& id)
{
    for (unsigned i = 0; i < helicopters.size(); ++i)
        if (helicopters[i]->GetDescription()->id == id) {
            SelectHelicopter(i);
            return;
        }
}

const std::string& HelicopterSelectionCircle::GetSelectedHelicopterID() const
{
    // at() checks the range and throws for an index outside the list.
    return helicopters.at(selectedIndex)->GetDescription()->id;
}

void HelicopterSelectionCircle::ApplyTransformation()
{
    const double d = layout.cameraDistance;
    // For d = 30 the eye is at (0, 10, -30) and looks at (0, -3, 0), slightly below the circle's
    // centre, with y up.
    gluLookAt(0, d / 3, -d, 0, -0.1 * d, 0, 0, 1, 0);
}

void HelicopterSelectionCircle::GetCameraPosition(Math::Vector& position)
{
    const Math::Vector eye = Carousel::EyeFor(layout.cameraDistance);
    position.x = eye.x;
    position.y = eye.y;
    position.z = eye.z;
}

void HelicopterSelectionCircle::animate(float seconds)
{
    // When the turn reports no movement, the positions already set remain valid and the loop is
    // skipped.
    if (!turn.advance(seconds))
        return;
    for (unsigned i = 0; i < helicopters.size(); ++i)
        helicopters[i]->SetPosition(turn.positionOf(i, layout.angleStep));
}

} // namespace Game
